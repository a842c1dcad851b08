#!/usr/bin/env bash
# Checks the Debian package as a user gets it: lintian, the dependencies against what the
# binaries link, then installed with apt-get, started from its menu entry in a virtual screen
# to convert the samples, and purged, which must leave no file of it behind (what it recommends
# stays, as apt leaves it).
#   bash packaging/deb-test.sh dist/clipvario_<version>_amd64.deb BUILD_DIR
# As root or a user with sudo. The build folder gives the encoder the program carries.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

fail() {
  echo "deb-test: $*" >&2
  exit 1
}

# The program's mapped windows: its main window, then any dialog. (A class excludes the root.)
windows() { xdotool search --onlyvisible --pid "$1" --class . 2>/dev/null || true; }

# Waits until the program shows COUNT windows, or ends, or SECONDS pass.
await_windows() {
  local pid=$1 count=$2 seconds=$3 what=$4 until=$((SECONDS + $3))
  while [ "$(windows "$pid" | wc -l)" -ne "$count" ]; do
    kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for $what"
    [ "$SECONDS" -lt "$until" ] || fail "no $what after $seconds s"
    sleep 0.1
  done
}

# Answers the program's dialog (the window that is not MAIN) with KEY.
answer() {
  local pid=$1 main=$2 key=$3 dialog
  dialog=$(windows "$pid" | grep -vx "$main" | sed -n 1p)
  xdotool windowfocus --sync "$dialog" key "$key"
}

# Clicks a control of the window, given in the window's own design units (twips, 8040 x 7680).
click() {
  local window=$1 x=$2 y=$3 WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(WIDTH|HEIGHT)=')"
  xdotool mousemove --window "$window" $((x * WIDTH / 8040)) $((y * HEIGHT / 7680)) click 1
}

# Inside the virtual screen: starts the menu entry's command with a new user's settings (x4,
# results to OUT), loads the samples, converts them and ends the program.
drive() {
  local out=$1 log=$2 command pid main status=0
  # Without files the menu drops the line's field codes (%F and the like).
  command=$(sed -n 's/^Exec=//p' /usr/share/applications/clipvario.desktop | sed 's/ %[a-zA-Z]//g')
  [ -n "$command" ] || fail "the menu entry has no Exec line"
  mkdir -p "$HOME/.config/Quenwick"
  printf '[General]\nSpeed=4\nOption1=True\nOption2=False\nText1=%s/\n' "$out" \
    >"$HOME/.config/Quenwick/Clipvario.conf"
  # The menu runs the line's words as a command found on the path, as here.
  $command >"$log" 2>&1 &
  pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT  # a failed step leaves no program behind
  await_windows "$pid" 1 60 "window"
  main=$(windows "$pid")
  click "$main" 6000 3462  # Load Sample/Example Files
  await_windows "$pid" 2 30 "question about the samples folder"
  answer "$pid" "$main" Escape  # No: the folder need not open
  await_windows "$pid" 1 30 "return to the window"
  click "$main" 4020 6842  # Start Converting
  await_windows "$pid" 2 300 "closing message"
  answer "$pid" "$main" Return
  await_windows "$pid" 1 30 "return after the closing message"
  kill -TERM "$pid"  # as a logout ends it
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "the program ended with $status after its end was asked"
  trap - EXIT
}

if [ "${1:-}" = drive ]; then
  drive "$2" "$3"
  exit 0
fi

deb=$(realpath "$1")
build=$(realpath "$2")
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
t0=$SECONDS
work=$(mktemp -d)
# Purges the package if any of it is on the machine (installed, half-installed, its conffiles).
purge_installed() {
  local status
  status=$(dpkg-query -W -f='${db:Status-Status}' clipvario 2>/dev/null || true)
  if [ -n "$status" ] && [ "$status" != not-installed ]; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y -qq clipvario >/dev/null
  fi
}
# A failed check leaves neither the package installed nor its files.
trap 'purge_installed || true; rm -rf "$work"' EXIT
# One that an earlier run or the user left goes first, so the file lists compare this install.
purge_installed

# 1. lintian: no error and no warning.
echo "lintian $(basename "$deb"):"
lintian --fail-on error,warning "$deb" || fail "lintian found errors or warnings"

# 2. One version everywhere, and a dependency for each library the binaries link.
mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
version=$(dpkg-deb -f "$deb" Version)
depends=$(dpkg-deb -f "$deb" Depends)
echo "Version: $version"
echo "Depends: $depends"
depended=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')
release=$(grep -o '<release version="[^"]*"' "$work"/unpacked/usr/share/metainfo/*.metainfo.xml |
  cut -d'"' -f2)
logged=$(zcat "$work/unpacked/usr/share/doc/clipvario/changelog.gz" |
  sed -n '1s/.*(\(.*\)).*/\1/p')
[ "$release" = "$version" ] || fail "the metadata's release $release is not the package's $version"
[ "$logged" = "$version" ] || fail "the changelog's version $logged is not the package's $version"
[ "$(basename "$deb")" = "clipvario_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "the package's file name does not carry its version $version"
# The package that holds a file, under its own path or the other half of the merged /usr.
owner() {
  local path
  for path in "$1" "${1#/usr}" "/usr$1" "$(realpath "$1")"; do
    dpkg-query --search "$path" 2>/dev/null | sed -n 1p | cut -d: -f1 | grep . && return
  done
}
needs=$(for binary in "$work/unpacked/usr/lib/clipvario/clipvario" \
  "$build/resources/encoder/ffmpeg" "$build/prober/prober"; do
  objdump -p "$binary" | awk '/NEEDED/ { print $2 }'
done | sort -u)
[ -n "$needs" ] || fail "no library found that the binaries link"
for library in $needs; do
  path=$(ldconfig -p | awk -v l="$library" '$1 == l && /x86-64/ && !found++ { print $NF }')
  [ -n "$path" ] || fail "$library is not on this machine"
  owner=$(owner "$path")
  [ -n "$owner" ] || fail "no package owns $path ($library)"
  grep -qxF "$owner" <<<"$depended" || fail "$library ($owner) is linked but not a dependency"
done
plugin=$(dpkg-query --search '*/qt6/plugins/platforms/libqxcb.so' | cut -d: -f1)
grep -qxF "$plugin" <<<"$depended" || fail "the X11 plugin's package $plugin is no dependency"

# 3. Installed as a user installs it; every file of the package goes when it is purged. Only
# the package's own files are judged: what it recommends comes and stays with the install, and
# what else the machine has or lacks changes nothing here.
snapshot() { find /usr /etc /opt -xdev 2>/dev/null | sort; }
snapshot >"$work/before"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get install failed"; }
[ -x /usr/lib/clipvario/clipvario ] && [ -L /usr/bin/clipvario ] ||
  fail "the program or its command is missing after the install"
dpkg-query -L clipvario | sort -u >"$work/owned"
[ -s "$work/owned" ] || fail "dpkg lists no file of the installed package"
desktop-file-validate /usr/share/applications/clipvario.desktop
appstreamcli validate --no-net /usr/share/metainfo/com.quenwick.Clipvario.metainfo.xml ||
  fail "appstreamcli validate failed on the installed metadata"

# 4. Started from the menu entry by a user who never ran it, in a virtual screen.
home=$work/home
out=$work/results
mkdir -p "$home/tmp" "$home/runtime" "$out"
chmod 700 "$home/tmp" "$home/runtime"
HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache \
  XDG_RUNTIME_DIR=$home/runtime TMPDIR=$home/tmp TEMP="" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x1024x24" \
  bash "$here/deb-test.sh" drive "$out" "$work/program.log" ||
  { cat "$work/program.log"; fail "the installed program did not convert the samples"; }
# Each sample's result holds its streams and lasts a quarter of it.
streams() { ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$1" | sort | xargs; }
length() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }
samples=(/usr/lib/clipvario/Samples/*.mp4)
[ -e "${samples[0]}" ] || fail "the package has no samples"
for sample in "${samples[@]}"; do
  name=$(basename "$sample")
  result=$out/$name
  [ -s "$result" ] || { cat "$work/program.log"; fail "no result for $name"; }
  [ "$(streams "$result")" = "$(streams "$sample")" ] ||
    fail "$name: the result holds $(streams "$result"), the sample $(streams "$sample")"
  awk -v s="$(length "$sample")" -v r="$(length "$result")" \
    'BEGIN { exit !(r > 0 && (r - s / 4) ^ 2 < 0.1 ^ 2) }' ||
    fail "$name: the result lasts $(length "$result") s, not a quarter of $(length "$sample") s"
  echo "converted at x4: $name, $(length "$sample") s -> $(length "$result") s"
done
[ "$(find "$out" -type f | wc -l)" -eq "${#samples[@]}" ] || fail "more results than samples"
# The work folder went with the program.
left=$(ls -A "$home/tmp")
[ -z "$left" ] || fail "the program left $left in its temporary folder"

DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y -qq clipvario >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get purge failed"; }
snapshot >"$work/after"
# What the package listed is gone, but for the folders that were there before it (/usr/share,
# say), which are still there.
comm -12 "$work/owned" "$work/after" | comm -23 - "$work/before" >"$work/left"
if [ -s "$work/left" ]; then
  cat "$work/left"
  fail "the purge left the package's files above"
fi
comm -12 "$work/owned" "$work/before" | comm -23 - "$work/after" >"$work/taken"
if [ -s "$work/taken" ]; then
  cat "$work/taken"
  fail "the purge took the folders above, which were there before the install"
fi
# dpkg keeps no record of it: no status (not even its configuration files'), no file list.
case "$(dpkg-query -W -f='${db:Status-Status}' clipvario 2>/dev/null || true)" in
  "" | not-installed) ;;
  *) fail "dpkg still keeps clipvario after the purge" ;;
esac
! compgen -G "/var/lib/dpkg/info/clipvario.*" >/dev/null ||
  fail "dpkg's records of clipvario are left: $(echo /var/lib/dpkg/info/clipvario.*)"
echo "[time] package check: $((SECONDS - t0)) s"
