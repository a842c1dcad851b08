#!/usr/bin/env bash
# Starts the program in a virtual screen with the accessibility bus of a session of its own,
# with a clip listed, and reads its window over AT-SPI (screen_reader.py), then converts the
# clip as a screen reader's user would and listens for the row's marks. Skipped (77) where the desktop's
# accessibility parts are not installed.
#   bash screen_reader.sh PROGRAM
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
launcher=/usr/libexec/at-spi-bus-launcher
for need in xvfb-run dbus-run-session; do command -v "$need" >/dev/null || exit 77; done
[ -x "$launcher" ] && /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || exit 77
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# A short clip to convert, listed as "Open with" lists it, and a folder for its result.
ffmpeg -v error -f lavfi -i testsrc=duration=2:size=160x120:rate=10 -f lavfi \
  -i sine=duration=2 -shortest "$home/clip.mp4"
mkdir "$home/results"
export home program launcher here
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bash -c '
  "$launcher" --launch-immediately >/dev/null 2>&1 &
  HOME=$home QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" "$home/clip.mp4" \
    >/dev/null 2>&1 &
  pid=$!
  rc=0
  /usr/bin/python3 "$here/screen_reader.py" "$home/results" || rc=$?
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exit $rc' 2> >(grep -v "Failed to set fd limit" >&2)
