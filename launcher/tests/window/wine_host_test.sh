#!/usr/bin/env bash
# The Windows host under wine, run under `xvfb-run -a`:
#   wine_host_test.sh WINE-RUN LAUNCHER.EXE ARTEFACT-FOLDER
# Wine has no WebView2 runtime, so start-up must fail cleanly: the one-line
# error on standard error, the dialog with the WebView2 hint (dismissed with
# a key press), exit code 1. Meanwhile a second copy from another session on
# the same base folder ends at once.
set -euo pipefail
wine_run="$1" launcher="$2" artefacts="$3"
mkdir -p "$artefacts"
work="$(mktemp -d)"
trap 'for p in "$work/prefix" "$work/second/prefix"; do WINEPREFIX="$p" wineserver -k 2>/dev/null || true; done; rm -rf "$work"' EXIT
export LOCALAPPDATA="Z:${work//\//\\}"

# A prefix of its own, so that its wineserver shows the dialog on this test's
# display and not on the one of whichever test started the shared server.
source "$(dirname "$0")/../../../tests/support/wine_prefix.sh"
shared_prefix="${OSPREY_WINEPREFIX:-}"
osprey_own_wine_prefix "$work"

"$wine_run" "$launcher" > "$work/out" 2> "$work/err" &
pid=$!
found=""
for _ in $(seq 300); do
  found="$(xdotool search --name '^OSPREY PROJECT$' 2>/dev/null | head -1 || true)"
  [ -n "$found" ] && break
  sleep 0.1
done
[ -n "$found" ] || { echo "FAIL: no dialog"; cat "$work/err"; kill "$pid"; exit 1; }
sleep 1
import -window root "$artefacts/launcher-wine-dialog.png" || true

# A second copy on the same base folder from another wine prefix, which is
# another session (the first copy's mutex is out of its sight): the base
# folder's lock, which the first copy holds while its dialog shows, ends it
# at once, without a dialog of its own.
if [ -n "$shared_prefix" ]; then
  mkdir -p "$work/second"
  first_prefix="$OSPREY_WINEPREFIX"
  OSPREY_WINEPREFIX="$shared_prefix" osprey_own_wine_prefix "$work/second"
  second_code=0
  timeout 60 "$wine_run" "$launcher" > "$work/second.out" 2> "$work/second.err" || second_code=$?
  WINEPREFIX="$OSPREY_WINEPREFIX" wineserver -k 2>/dev/null || true
  export OSPREY_WINEPREFIX="$first_prefix"
  [ "$second_code" -eq 0 ] || { echo "FAIL: the second copy ended with $second_code"; cat "$work/second.err"; exit 1; }
  grep -q "already running with the settings in" "$work/second.err" || { echo "FAIL: second copy:"; cat "$work/second.err"; exit 1; }
fi
xdotool windowactivate --sync "$found" 2>/dev/null || xdotool windowfocus "$found" || true
xdotool key --window "$found" Return
code=0
for _ in $(seq 200); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  xdotool key Return
  sleep 2
fi
wait "$pid" || code=$?
[ "$code" -eq 1 ] || { echo "FAIL: exit code $code"; cat "$work/err"; exit 1; }
tr -d "\r" < "$work/err" | grep -qx "The Microsoft Edge WebView2 runtime is not installed" || { echo "FAIL: stderr:"; cat "$work/err"; exit 1; }
echo "wine host test passed"
