#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, as CTest's emulator: the tests' own
# prefix, no Wine chatter, no Mono or Gecko (they cannot be downloaded, nothing needs them).
cache=${CLIPVARIO_WIN_CACHE:-$HOME/.cache/clipvario-windows}
export WINEPREFIX=${CLIPVARIO_WINEPREFIX:-$cache/wine-tests} WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
exec /usr/lib/wine/wine64 "$@"
