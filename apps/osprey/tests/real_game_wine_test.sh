#!/usr/bin/env bash
# The Windows game for real. Cross-builds the game with mingw-w64 from the
# stage that the native build's real-game test made (the R5900 game program
# recompiled by the real ps2_recomp, PS2Recomp's public runtime and
# runtime/main.cpp), configured as osprey's build step configures the runtime
# host's project plus the mingw toolchain, and starts it with `osprey.exe run`
# under wine: once with ASCII folders, once with the disc image, the cache
# folder (the boot ELF) and the data folder (the memory cards) under a folder
# whose name holds letters outside ASCII. Run it under `xvfb-run -a`.
#
# Usage: real_game_wine_test.sh WINE_RUN OSPREY_EXE NATIVE_REAL_GAME_DIR RUNTIME_HOST
#                               TOOLCHAIN_FILE WORK_DIR [CONFIGURE_OPTION...]
#   OSPREY_EXE            osprey-test-real-game.exe, whose one known game is the disc's
#   NATIVE_REAL_GAME_DIR  the native test's folder: game.iso and stage/
#   WORK_DIR              the Windows game's build folder and its logs (kept
#                         between runs, so a repeated run rebuilds nothing)
#   CONFIGURE_OPTION      options for the configure run (where FetchContent
#                         finds the runtime's sources)
# OSPREY_REAL_GAME_JOBS, when set, is the number of compile jobs.
# Exits 77 (the test is skipped) when the native stage is missing.
set -euo pipefail

wine_run="$1"
osprey="$2"
native="$3"
host="$4"
toolchain="$5"
work="$6"
shift 6
configure_options=("$@")

readonly GUEST_LINE="osprey game: sum=5050"
readonly RUN_SECONDS=120
stage="$native/stage"
iso="$native/game.iso"
build="$work/build"
jobs="${OSPREY_REAL_GAME_JOBS:-$(nproc)}"

fail() { echo "real-game-wine: $*" >&2; exit 1; }
seconds_since() { echo "$(( $(date +%s%N) / 1000000 - $1 ))" | awk '{ printf "%.1f", $1 / 1000 }'; }
now_ms() { echo "$(( $(date +%s%N) / 1000000 ))"; }

if [ ! -f "$stage/ps2xRuntime/CMakeLists.txt" ] || [ ! -f "$iso" ]; then
  echo "real-game-wine: the native build's real-game test has left no stage in $native:" \
       "run the native build's tests first (scripts/test.sh does)" >&2
  exit 77
fi

# The build: configured once, then Ninja rebuilds what changed.
mkdir -p "$work"
started="$(now_ms)"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$host" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=OspreyRelease "-DOSPREY_STAGE=$stage" \
    "-DFETCHCONTENT_BASE_DIR=$work/deps" "-DCMAKE_TOOLCHAIN_FILE=$toolchain" \
    "${configure_options[@]}" >"$work/configure.log" 2>&1 ||
    { tail -n 40 "$work/configure.log" >&2; fail "configuring failed; the log is $work/configure.log"; }
fi
cmake --build "$build" --target ps2EntryRunner --parallel "$jobs" >"$work/build.log" 2>&1 ||
  { tail -n 40 "$work/build.log" >&2; fail "the build failed; the log is $work/build.log"; }
game="$build/osprey-game.exe"
[ -f "$game" ] || fail "the build finished but $game is missing"
echo "real-game-wine: built $game ($(stat -c %s "$game") bytes) in $(seconds_since "$started") s"

# Wine reads the command line and the environment in the locale's encoding.
export LC_ALL=C.UTF-8
windows_path() { local p="${1//\//\\}"; echo "Z:$p"; }
scratch="$(mktemp -d)"
trap 'WINEPREFIX="$scratch/prefix" wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
# A wineserver on this test's display, for the game's window and OpenGL.
source "$(dirname "$0")/../../../tests/support/wine_prefix.sh"
osprey_own_wine_prefix "$scratch"

# One run in `folder`: the disc image copied there, the disc extracted by
# `prepare --until extract`, the built game put into the workspace, then
# `run` with a time bound on the whole process group.
run_in() {
  local folder="$1"
  mkdir -p "$folder/cache/SLUS_208.27/build"
  cp "$iso" "$folder/game.iso"
  cp "$game" "$folder/cache/SLUS_208.27/build/osprey-game.exe"
  local disc
  disc="$(windows_path "$folder/game.iso")"
  export NO_COLOR=1 OSPREY_CACHE_DIR="$(windows_path "$folder/cache")" OSPREY_DATA_DIR="$(windows_path "$folder/data")"
  "$wine_run" "$osprey" prepare "$disc" --until extract >"$folder/prepare.out" 2>"$folder/prepare.err" ||
    { cat "$folder/prepare.err" >&2; fail "prepare --until extract failed in $folder"; }

  local code=0 run_started
  run_started="$(now_ms)"
  timeout -k 10 "$RUN_SECONDS" "$wine_run" "$osprey" run "$disc" >"$folder/run.out" 2>"$folder/run.err" || code=$?
  local took
  took="$(seconds_since "$run_started")"
  local line
  line="$(tr -d '\r' <"$folder/run.out" | grep -F -x -- "$GUEST_LINE" || true)"
  echo "real-game-wine: $folder: \"$line\", exit code $code, $took s"
  local ok=1
  [ "$code" -eq 0 ] || { echo "real-game-wine: run exited with $code" >&2; ok=0; }
  [ -n "$line" ] || { echo "real-game-wine: the guest's line is missing from the output" >&2; ok=0; }
  tr -d '\r' <"$folder/data/logs/osprey-game.log" | grep -q -F -x -- "$GUEST_LINE" ||
    { echo "real-game-wine: the guest's line is missing from osprey-game.log" >&2; ok=0; }
  grep -q -F "run: the game exited (exit code: 0)" "$folder/run.err" ||
    { echo "real-game-wine: osprey did not log the game's exit code 0" >&2; ok=0; }
  if [ "$ok" -eq 0 ]; then
    tail -n 40 "$folder/run.out" "$folder/run.err" >&2
    fail "the game did not run as it should in $folder"
  fi
}

run_in "$scratch/ascii"
run_in "$scratch/Spiel é ж"
echo "real-game-wine: both runs printed the guest's line and exited with 0"
