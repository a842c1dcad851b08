# The Wine the Windows tests run in, for every script that runs them. Source it, then:
#   "$wine" PROGRAM...   a Windows program in the tests' prefix, without Wine's chatter
#   wine_prefix_ready    creates the prefix if needed and gives it Arial's stand-in
cache=${CLIPVARIO_WIN_CACHE:-$HOME/.cache/clipvario-windows}
export WINEPREFIX=${CLIPVARIO_WINEPREFIX:-$cache/wine-tests} WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko: they cannot be downloaded here, and nothing needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64

wine_prefix_ready() {
  "$wine" wineboot --init >/dev/null 2>&1
  "$wineserver" -w
  # Wine carries no Arial: without a stand-in of the same measures, text is laid out wrongly.
  "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /t REG_SZ \
    /d "Liberation Sans" /f >/dev/null 2>&1
  "$wineserver" -w
}
