#!/usr/bin/env bash
# The Linux window test, run under `xvfb-run -a dbus-run-session`:
#   window_test.sh LAUNCHER STAND-IN XCLOSE ARTEFACT-FOLDER OSPREY
# It starts the launcher, checks a start without a display, the window, a
# second start, a refused close during a run, that the placement is saved and
# restored, a maximised start under a window manager, and one copy per base
# folder without a session bus; the screenshots stay in the artefact folder.
set -euo pipefail
launcher="$1" stand_in="$2" xclose="$3" artefacts="$4" osprey="$5"
mkdir -p "$artefacts"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

export LOCALAPPDATA="$work/appdata"
# `prepare` is the stand-in, which sleeps; everything else is the real osprey,
# so that the page shows real answers.
cat > "$work/osprey" <<SH
#!/bin/sh
if [ "\$1" = prepare ]; then exec "$stand_in" "\$@"; fi
exec "$osprey" "\$@"
SH
chmod +x "$work/osprey"
export OSPREY_EXE="$work/osprey"
export STAND_IN_ACTIONS='out:PROGRESS 1/7 disc: checking|sleep:60000'
export NO_AT_BRIDGE=1
iso="$work/game.iso"
echo "not a disc" > "$iso"

fail() { echo "FAIL: $*" >&2; for f in "$work"/*.out; do echo "== $f"; cat "$f"; done >&2; exit 1; }

# wait_for FILE TEXT [SECONDS]: waits until FILE holds TEXT.
wait_for() {
  local file="$1" text="$2" seconds="${3:-30}"
  for _ in $(seq $((seconds * 10))); do
    grep -qF -- "$text" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no '$text' in $file"
}

# The test's own script beside the page: it reports through the console.
test_script() {
  cat <<JS
const api = window.__OSPREY__;
const log = (text) => console.log('TEST ' + text);
api.invoke('bootstrap', {}).then((reply) => {
  log('bootstrap ' + reply.appVersion + ' ' + reply.configPath);
  if ($1) {
    api.invoke('start_process', { config: { paths: { iso: $(printf '%s' "$iso" | python3 -c 'import json,sys; print(json.dumps(sys.stdin.read()))') } }, kind: 'recompile' })
      .then(() => log('started'), (failure) => log('start-failed ' + failure));
  }
}, (failure) => log('bootstrap-failed ' + failure));
api.listen('close-blocked', () => {
  log('close-blocked');
  api.invoke('stop_process', {}).then(() => log('stop-asked'));
});
api.listen('process-status', (status) => { if (!status.active) log('idle ' + status.message); });
JS
}

start_launcher() {  # NAME WITH-RUN
  test_script "$2" > "$work/$1.js"
  OSPREY_LAUNCHER_TEST_SCRIPT="$work/$1.js" "$launcher" > "$work/$1.out" 2>&1 &
  last_pid=$!
  pids+=("$last_pid")
}

window_id() {
  for _ in $(seq 100); do
    local id
    id="$(xdotool search --name '^OSPREY PROJECT$' 2>/dev/null | head -1 || true)"
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  fail "no window titled OSPREY PROJECT"
}

wait_exit() {  # PID SECONDS
  for _ in $(seq $(($2 * 10))); do
    kill -0 "$1" 2>/dev/null || { wait "$1"; return $?; }
    sleep 0.1
  done
  fail "process $1 did not end"
}

# 0. A base folder that cannot be made: the failure dialog, then exit code 1.
echo "a file" > "$work/blocker"
LOCALAPPDATA="$work/blocker" "$launcher" > "$work/failed.out" 2>&1 &
failed_pid=$!
pids+=("$failed_pid")
dialog="$(window_id)"
sleep 0.5
xdotool windowfocus "$dialog" 2>/dev/null || true
xdotool key Return
code=0
wait_exit "$failed_pid" 20 || code=$?
[ "$code" -eq 1 ] || fail "a failed start ended with $code"
grep -q "^Creating $work/blocker/osprey: " "$work/failed.out" || fail "no error line for the failed start"

# 0b. No display at all: the framework cannot start; one line, exit code 101,
# and nothing made in the base folder.
for display in "" ":97"; do
  code=0
  LOCALAPPDATA="$work/nodisplay" DISPLAY="$display" timeout 20 "$launcher" > "$work/nodisplay.out" 2>&1 || code=$?
  [ "$code" -eq 101 ] || fail "no display ('$display'): exit code $code"
  expected="OSPREY PROJECT launcher failed to start: Cannot open display: ${display:-DISPLAY is not set}"
  grep -qxF "$expected" "$work/nodisplay.out" || fail "no display ('$display'): $(cat "$work/nodisplay.out")"
  [ ! -e "$work/nodisplay" ] || fail "no display ('$display'): the base folder was made"
done

# 1. Start: the window, its size, no decorations, bootstrap answered.
start_launcher first true
first="$last_pid"
wait_for "$work/first.out" "TEST bootstrap 0.1.0 $LOCALAPPDATA/osprey/launcher-config.json"
wait_for "$work/first.out" "TEST started"
wid="$(window_id)"
xdotool getwindowgeometry "$wid" | grep -q "Geometry: 1040x700" || fail "size: $(xdotool getwindowgeometry "$wid")"
xprop -id "$wid" _MOTIF_WM_HINTS | grep -q "= 0x2, 0x0" || fail "decorations: $(xprop -id "$wid" _MOTIF_WM_HINTS)"

# 2. A second start ends at once and brings the first window back.
xdotool windowunmap "$wid"
timeout 20 "$launcher" > "$work/second.out" 2>&1 || fail "the second start failed"
for _ in $(seq 50); do
  xwininfo -id "$wid" | grep -q "IsViewable" && break
  sleep 0.1
done
xwininfo -id "$wid" | grep -q "IsViewable" || fail "the first window did not come back"

# 3. A close request during the run is refused and the page hears of it.
"$xclose" "$wid"
wait_for "$work/first.out" "TEST close-blocked"
kill -0 "$first" || fail "the launcher closed during a run"
wait_for "$work/first.out" "TEST idle Recompile stopped"

# 4. The placement is saved after a move and when the window closes.
xdotool windowmove "$wid" 150 120
wait_for "$LOCALAPPDATA/osprey/launcher-window.json" '"x":150,"y":120,"width":1040,"height":700' 5
"$xclose" "$wid"
wait_exit "$first" 20 || fail "the launcher did not end cleanly"

# 5. The next start restores it.
start_launcher again false
again="$last_pid"
wait_for "$work/again.out" "TEST bootstrap 0.1.0"
wid="$(window_id)"
xdotool getwindowgeometry "$wid" | grep -q "Position: 150,120" || fail "placement: $(xdotool getwindowgeometry "$wid")"
sleep 1
import -window root "$artefacts/launcher-window.png"
"$xclose" "$wid"
wait_exit "$again" 20 || fail "the launcher did not end cleanly"

# 6. A maximised placement, under a window manager that maximises: the window
# opens maximised, and a close right after keeps the file as it was (the
# normal rectangle with it), untouched.
placement="$LOCALAPPDATA/osprey/launcher-window.json"
printf '%s' '{"x":100,"y":80,"width":1100,"height":750,"maximized":true}' > "$placement"
touch -d '2001-01-01' "$placement"
before="$(stat -c '%i %Y' "$placement")"
openbox > "$work/openbox.out" 2>&1 &
wm=$!
pids+=("$wm")
# The window manager is up once it has announced itself on the root window.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" || fail "openbox did not start: $(cat "$work/openbox.out")"
start_launcher maximised false
maximised="$last_pid"
wait_for "$work/maximised.out" "TEST bootstrap 0.1.0"
wid="$(window_id)"
for _ in $(seq 100); do
  xprop -id "$wid" _NET_WM_STATE | grep -q MAXIMIZED_HORZ && break
  sleep 0.1
done
xprop -id "$wid" _NET_WM_STATE | grep -q MAXIMIZED_HORZ || fail "not maximised: $(xprop -id "$wid" _NET_WM_STATE)"
sleep 1
import -window root "$artefacts/launcher-window-maximised.png"
"$xclose" "$wid"
wait_exit "$maximised" 20 || fail "the launcher did not end cleanly"
[ "$(stat -c '%i %Y' "$placement")" = "$before" ] || fail "the maximised placement was rewritten: $(cat "$placement")"
kill "$wm" 2>/dev/null || true

# 7. One copy per base folder also without a session bus, where GTK's own
# single-instance rule cannot see the other copy: the second ends before it
# touches the folder, and the first's settings and its save in flight stay.
nobus="$work/nobus"
cat > "$work/nobus-first.js" <<'JS'
window.__OSPREY__.invoke('save_config', { config: { theme: { preset: 'first' } } })
  .then(() => console.log('TEST saved'), (failure) => console.log('TEST save-failed ' + failure));
JS
LOCALAPPDATA="$nobus" DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent \
  OSPREY_LAUNCHER_TEST_SCRIPT="$work/nobus-first.js" "$launcher" > "$work/nobus-first.out" 2>&1 &
nobus_first=$!
pids+=("$nobus_first")
wait_for "$work/nobus-first.out" "TEST saved"
wid="$(window_id)"
settings="$nobus/osprey/launcher-config.json"
grep -q '"preset": "first"' "$settings" || fail "the first copy's settings: $(cat "$settings")"
echo "half a save" > "$nobus/osprey/.tmpFirst1"
LOCALAPPDATA="$nobus" DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent "$launcher" > "$work/nobus-second.out" 2>&1 &
nobus_second=$!
pids+=("$nobus_second")
code=0
wait_exit "$nobus_second" 20 || code=$?
[ "$code" -eq 0 ] || fail "the second copy without a bus ended with $code"
grep -q "already running with the settings in $nobus/osprey" "$work/nobus-second.out" || fail "the second copy said nothing"
[ -f "$nobus/osprey/.tmpFirst1" ] || fail "the second copy removed the first's save in flight"
grep -q '"preset": "first"' "$settings" || fail "the first copy's settings changed: $(cat "$settings")"
kill -0 "$nobus_first" || fail "the first copy ended"
"$xclose" "$wid"
wait_exit "$nobus_first" 20 || fail "the launcher did not end cleanly"
echo "window test passed; screenshots: $artefacts/launcher-window.png, $artefacts/launcher-window-maximised.png"
