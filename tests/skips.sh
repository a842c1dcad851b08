#!/usr/bin/env bash
# Runs one test program and holds what it skips to the list of skips allowed on its system
# (skips-on-linux.txt, skips-on-windows.txt): a skip that is not on it fails the test, so that
# no skip passes for a pass unseen. Each line of the list (but blank lines and those starting
# with "#") is
#   Class::function|reason        the function, or any of its rows, skipped for that reason
#   Class::function(row)|reason   that row alone
# the reason being the words the test skips with.
#   bash tests/skips.sh LIST PROGRAM [ARGUMENT...]
#   bash tests/skips.sh --log FILE LIST PROGRAM [ARGUMENT...]
#                       a program that writes what it did to FILE (under Wine, where its own
#                       output reaches no one)
#   bash tests/skips.sh print BUILD-FOLDER    what the last CTest run there skipped
set -uo pipefail

if [ "$1" = print ]; then
  echo "Skipped in $2, as its list of allowed skips allows:"
  grep -h '^SKIP   : ' "$2/Testing/Temporary/LastTest.log" | sed 's/^SKIP   : /  /' | sort
  exit 0
fi

log=
if [ "$1" = --log ]; then
  log=$2
  shift 2
fi
list=$1
shift
# Whether a skip, "Class::function(row) reason", is listed.
listed() {
  local entry why
  while IFS='|' read -r entry why; do
    [[ -z $entry || $entry == "#"* ]] && continue
    [[ $1 == "$entry $why" ]] && return 0
    [[ $entry != *")" && $1 == "$entry("*") $why" ]] && return 0
  done <"$list"
  return 1
}

output=$(mktemp)
trap 'rm -f "$output"' EXIT
if [ -n "$log" ]; then
  # An earlier run's file says nothing of this one.
  rm -f "$log"
  # What Wine itself prints goes beside the log, not to CTest: a process the test started that
  # outlives it would hold CTest's pipe open, and CTest waits for the pipe, not the test.
  "$@" >"$log.wine" 2>&1 </dev/null
  rc=$?
  [ "$rc" -eq 0 ] || tail -20 "$log.wine"
  # Its lines end with a carriage return; the skips are shown where CTest keeps the output.
  [ -f "$log" ] && tr -d '\r' <"$log" >"$output"
  grep '^SKIP   : ' "$output"
else
  "$@" 2>&1 | tee "$output"
  rc=${PIPESTATUS[0]}
fi
[ "$rc" -eq 0 ] || exit "$rc"
unlisted=()
while IFS= read -r skip; do
  listed "${skip#SKIP   : }" || unlisted+=("${skip#SKIP   : }")
done < <(grep '^SKIP   : ' "$output")
if [ ${#unlisted[@]} -gt 0 ]; then
  echo "Skipped, and not on $list:"
  printf '  %s\n' "${unlisted[@]}"
  exit 1
fi
