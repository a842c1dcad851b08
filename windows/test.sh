#!/usr/bin/env bash
# Runs the cross-built tests under Wine in a virtual screen.
#   bash windows/test.sh BUILD-FOLDER     after windows/build.sh has built the tests there
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(cd "$1" && pwd)
source "$here/wine-env.sh"
t0=$(date +%s)
wine_prefix_ready
echo "[time] Wine prefix ready: $(( $(date +%s) - t0 )) s"

# A camera card in drive E:, for the walk of a drive root: the test marks the root hidden +
# system, as NTFS roots report themselves (Wine keeps that in the folder's user.DOSATTRIB).
card=$out/tests/card-e
rm -rf "$card" && mkdir -p "$card/DCIM/100MEDIA"
: >"$card/DCIM/100MEDIA/CLIP0001.MP4"
: >"$card/DCIM/100MEDIA/HIDDEN.MP4"
ln -sfn "$card" "$WINEPREFIX/dosdevices/e:"
export CLIPVARIO_CARD_DRIVE='E:\'

# Another user's folder (Wine takes every other owner for one other user), holding his link
# "out" to the user's own folder "mine": no result may go through it.
others=$out/tests/others
rm -rf "$others" && mkdir -p "$others/mine" "$others/his"
printf private >"$others/mine/clip.mp4"
ln -s ../mine "$others/his/out"
if [ "$(id -u)" = 0 ]; then
  chown -h 65534:65534 "$others/his/out" "$others/his"
  export CLIPVARIO_OTHERS_FOLDER="Z:${others//\//\\}"
fi

# Tests that do not run on Windows, each with its reason, so none goes unseen.
while IFS='|' read -r name why; do
  [ -n "$name" ] && echo "not run on Windows: $name: $why"
done <"$out/tests/not-on-windows.txt"

# One Wine server for the whole run; the tests start faster and share it.
wine=$wine wineserver=$wineserver xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  "$wineserver" -p
  # The first Wine program starts the services, which keep the output it was given: started
  # here, they hold no pipe of a test open, and CTest waits for no test longer than it runs.
  "$wine" wineboot >/dev/null 2>&1 </dev/null
  rc=0
  ctest --test-dir "$0" --output-on-failure -j 2 || rc=$?
  # What each failed test said (under Wine it reaches only its log file).
  if [ $rc -ne 0 ]; then
    for name in $(cut -d: -f2 "$0/Testing/Temporary/LastTestsFailed.log" 2>/dev/null); do
      [ -f "$0/tests/$name.log" ] || continue
      echo "--- $name, all but its passes:"
      grep -v "^PASS" "$0/tests/$name.log" | tail -80
    done
  fi
  "$wineserver" -k || true
  exit $rc' "$out"
bash "$here/../tests/skips.sh" print "$out"
echo "[time] Windows tests: $(( $(date +%s) - t0 )) s"
