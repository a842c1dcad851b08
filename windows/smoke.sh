#!/usr/bin/env bash
# Proves the cross toolchain works: builds a tiny static Qt Widgets program with the cross Qt,
# runs it under Wine in Xvfb (window, settings in the registry, a child process, the temporary
# folder) with a screenshot, and converts a clip with the cross-built ffmpeg.exe.
#   bash windows/smoke.sh [all|qt|encoder]     after bash windows/toolchain.sh all
#   CLIPVARIO_WIN_FRESH_WINE=1  start from an empty Wine prefix (to time the first start)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${CLIPVARIO_WIN_CACHE:-$HOME/.cache/clipvario-windows}
out=$here/../build-windows/smoke
low=(nice -n 19 ionice -c3)
what=${1:-all}
case "$what" in all|qt|encoder) ;; *) echo "usage: bash windows/smoke.sh [all|qt|encoder]" >&2; exit 2 ;; esac
eval "$(bash "$here/toolchain.sh" print)"
needed=()
[ "$what" = encoder ] || needed+=("$QT_PREFIX")
[ "$what" = qt ] || needed+=("$FFMPEG_PREFIX")
for p in "${needed[@]}"; do
  [ -f "$p/.complete" ] || { echo "not built: $p (run windows/toolchain.sh all)" >&2; exit 2; }
done

packages=(wine64 xvfb xauth imagemagick ffmpeg binutils-mingw-w64-x86-64)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

passed=0 failed=0
check() {  # check NAME COMMAND...
  if "${@:2}"; then echo "ok: $1"; passed=$((passed + 1)); else echo "FAILED: $1"; failed=$((failed + 1)); fi
}
now() { date +%s.%N; }
only_system_dlls() {
  local dlls
  dlls=$(x86_64-w64-mingw32-objdump -p "$1" | awk '/DLL Name:/ { print tolower($3) }' | sort -u | tr '\n' ' ')
  echo "$(basename "$1") imports: $dlls"
  ! grep -qE 'libstdc|libgcc|winpthread|qt6|libx264|av[a-z]*-[0-9]|sw[a-z]*-[0-9]' <<<"$dlls"
}
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

mkdir -p "$out"
export WINEPREFIX=${CLIPVARIO_WINEPREFIX:-$cache/wine} WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko: they cannot be downloaded here, and nothing needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ "${CLIPVARIO_WIN_FRESH_WINE:-0}" = 1 ] && rm -rf "$WINEPREFIX"
t0=$(now)
"$wine" wineboot --init >"$out/wineboot.log" 2>&1
"$wineserver" -w
echo "[time] wineboot: $(since "$t0") s"

qt_checks() {
  rm -rf "$out/build"
  t0=$(now)
  "${low[@]}" "$QT_PREFIX/bin/qt-cmake" -S "$here/smoke" -B "$out/build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release >"$out/configure.log" 2>&1 || { tail -30 "$out/configure.log"; exit 1; }
  "${low[@]}" cmake --build "$out/build" --parallel 2 >"$out/build.log" 2>&1 || { tail -30 "$out/build.log"; exit 1; }
  echo "[time] tiny program configure and build: $(since "$t0") s"
  exe=$out/build/smoke.exe
  echo "smoke.exe: $(du -h "$exe" | cut -f1)"
  check "the program needs no MinGW runtime or Qt DLL" only_system_dlls "$exe"

  nonce=$RANDOM$RANDOM
  cat >"$out/run.sh" <<RUN
cd "$out"
"$wine" "$exe" --nonce $nonce --stay 4 >smoke.txt 2>smoke.err &
pid=\$!
for _ in \$(seq 60); do grep -q '^shown=' smoke.txt 2>/dev/null && break; sleep 0.5; done
import -window root shot.png
wait \$pid
RUN
  t0=$(now)
  xvfb-run -a -s "-screen 0 640x480x24" bash "$out/run.sh" || true
  echo "[time] program under Wine in Xvfb: $(since "$t0") s"
  cat "$out/smoke.txt"
  value() { sed -n "s/^$1=//p" "$out/smoke.txt" | tr -d '\r'; }
  is() { [ "$(value "$1")" = "$2" ]; }
  check "Windows platform plugin" is platform windows
  check "settings live in the registry" is settings '\HKEY_CURRENT_USER\Software\Quenwick\Clipvario'
  check "settings read back" is settings-reread "$nonce"
  in_registry() {
    "$wine" reg query 'HKCU\Software\Quenwick\Clipvario\smoke' /v nonce 2>/dev/null | tr -d '\r' |
      grep -qE "nonce +REG_SZ +$nonce\$"
  }
  check "the registry holds the value" in_registry
  check "child process exit code" is child-exit 7
  check "child process arguments" is child-args same
  user_temp() { value temp | grep -qiE '^C:\\users\\[^\\]+\\(AppData\\Local\\|Local Settings\\)?Temp$'; }
  check "temporary folder is the user's Temp" user_temp
  check "temporary folder writable" is temp-writable yes
  check "window shown" is shown yes
  # The window's blue must cover most of its 360x200 in the screenshot.
  blue=$(convert "$out/shot.png" -alpha off -fuzz 3% -fill white -opaque '#2f80ed' \
           -fill black +opaque white -format '%[fx:int(mean*w*h)]' info: 2>/dev/null || echo 0)
  echo "window pixels in the screenshot: $blue"
  check "window visible in the screenshot" test "$blue" -gt 50000
  echo "screenshot: $out/shot.png"
}

encoder_checks() {
  # The encoder: the program's command line, faster and slower, with and without an fps stage.
  cd "$out"
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=duration=3:size=160x120:rate=25 \
    -f lavfi -i sine=duration=3 -pix_fmt yuv420p clip.mp4
  cp "$FFMPEG_PREFIX/bin/ffmpeg.exe" "$FFMPEG_PREFIX/bin/ffprobe.exe" .
  echo "ffmpeg.exe: $(du -h ffmpeg.exe | cut -f1), ffprobe.exe: $(du -h ffprobe.exe | cut -f1)"
  check "ffmpeg.exe needs only system DLLs" only_system_dlls ffmpeg.exe
  duration() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }
  codecs() { ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$1" | sort | tr '\n' ' '; }
  streams() { ffprobe -v error -show_entries stream=codec_name,duration,nb_frames -of compact "$1"; }
  near() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a - b < 0.15 && b - a < 0.15) }'; }
  convert_clip() {  # convert_clip OUT VIDEO-FILTER AUDIO-FILTER EXPECTED-SECONDS
    local t0 d
    rm -f "$1"; t0=$(now)
    "$wine" ffmpeg.exe -i clip.mp4 -filter_complex "[0:v]$2[v];[0:a]$3[a]" -map "[v]" -map "[a]" \
      "$1" >"$1.log" 2>&1 || { tail -5 "$1.log"; return 1; }
    d=$(duration "$1")
    echo "$1: $(since "$t0") s under Wine, duration $d s, streams $(codecs "$1")"
    # The Linux build's encoder, same command line, must give the same streams.
    ffmpeg -nostdin -loglevel error -y -i clip.mp4 -filter_complex "[0:v]$2[v];[0:a]$3[a]" \
      -map "[v]" -map "[a]" "linux-$1"
    near "$d" "$4" && [ "$(codecs "$1")" = "aac h264 " ] && [ "$(streams "$1")" = "$(streams "linux-$1")" ]
  }
  check "ffmpeg.exe twice as fast" convert_clip fast.mp4 'setpts=0.5*PTS' 'atempo=2.0' 1.5
  check "ffmpeg.exe with an fps stage" convert_clip fps.mp4 'setpts=0.5*PTS,fps=25' 'atempo=2.0' 1.5
  check "ffmpeg.exe four times slower" convert_clip slow.mp4 'setpts=4*PTS' 'atempo=0.5,atempo=0.5' 12
  probe_exe() { "$wine" ffprobe.exe -v error -show_entries format=duration -of csv=p=0 fast.mp4 | tr -d '\r' | grep -q "^$(duration fast.mp4)\$"; }
  check "ffprobe.exe agrees with ffprobe" probe_exe
}

[ "$what" = encoder ] || qt_checks
[ "$what" = qt ] || encoder_checks
"$wineserver" -k 2>/dev/null || true
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
