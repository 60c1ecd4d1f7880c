#!/usr/bin/env bash
# Peak memory of the build step of `prepare` while CMake floods its standard
# error, beside the flood written straight to /dev/null, as a user running the
# same build in a terminal that discards it would see it. The CMake here is a
# stand-in shell script: its build run writes N lines of 100 bytes on standard
# error, one Ninja status line, and the game. The step copies both streams
# into build.log, so the figures show what the step itself keeps in memory.
#
# Usage: bench/build_output_bench.sh [sizes in MB...]   (default 50 500)
# Environment: OSPREY_BUILD (default build/linux), BENCH_DIR (scratch folder,
#              default a new one under TMPDIR).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${OSPREY_BUILD:-$root/build/linux}"
bench="$build/libs/osprey-pipeline/osprey-build-output-bench"
stand_in="$build/tests/support/osprey-tool-stand-in"
for f in "$bench" "$stand_in" /usr/bin/time; do
  [ -e "$f" ] || { echo "build_output_bench: no $f (build the linux preset with tests first)" >&2; exit 1; }
done
sizes=("$@")
[ "${#sizes[@]}" -gt 0 ] || sizes=(50 500)

source "$root/bench/workdir.sh"
bench_workdir build-output-bench discard
export NO_COLOR=1 OSPREY_LOG=off

# The Visual Studio tree: VsDevCmd.bat, which the cmd stand-in sources, and
# the flooding CMake. cmd.exe is the stand-in, first on PATH.
vs="$work/vs"
mkdir -p "$vs/Common7/Tools" "$vs/Common7/IDE/CommonExtensions/Microsoft/CMake/CMake/bin" "$work/bin"
printf "export VCToolsInstallDir='C:\\\\VC\\\\'\n" > "$vs/Common7/Tools/VsDevCmd.bat"
cmake_exe="$vs/Common7/IDE/CommonExtensions/Microsoft/CMake/CMake/bin/cmake.exe"
cat > "$cmake_exe" <<'SH'
#!/bin/sh
# --build <dir> ...: BENCH_LINES lines of 100 bytes on standard error.
yes "$(printf '%099d' 0)" | head -n "$BENCH_LINES" >&2
echo "[1/1] Linking CXX executable osprey-game.exe"
: > "$2/osprey-game.exe"
SH
chmod +x "$vs/Common7/Tools/VsDevCmd.bat" "$cmake_exe"
cp "$stand_in" "$work/bin/cmd.exe"
export PATH="$work/bin:$PATH"

# Kilobytes of peak resident memory and seconds, from /usr/bin/time -v.
peak_kb() { awk -F': ' '/Maximum resident set size/ { print $2 }' "$1"; }
wall_s() {
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$1"
}

printf '%-10s %10s %14s %10s %18s %10s\n' "stderr" "lines" "step peak MiB" "step s" "cmake alone MiB" "alone s"
for mb in "${sizes[@]}"; do
  lines=$((mb * 1000 * 1000 / 100))
  ws="$work/ws-$mb"
  rm -rf "$ws"; mkdir -p "$ws/BENCH/build" "$ws/BENCH/stage" "$ws/host"
  : > "$ws/BENCH/build/build.ninja"
  BENCH_LINES=$lines /usr/bin/time -v "$bench" "$vs" "$ws" > /dev/null 2> "$work/step.time"
  grep -q '^step_ms' "$work/step.time" || { cat "$work/step.time" >&2; exit 1; }
  BENCH_LINES=$lines /usr/bin/time -v "$cmake_exe" --build "$ws/BENCH/build" > /dev/null 2> "$work/alone.time" ||
    true
  log_mb=$(( $(stat -c %s "$ws/BENCH/build/build.log") / 1000000 ))
  [ "$log_mb" -ge "$mb" ] || { echo "build_output_bench: build.log holds only $log_mb MB" >&2; exit 1; }
  printf '%-10s %10s %14.1f %10.1f %18.1f %10.1f\n' "$mb MB" "$lines" \
    "$(awk -v k="$(peak_kb "$work/step.time")" 'BEGIN { print k / 1024 }')" "$(wall_s "$work/step.time")" \
    "$(awk -v k="$(peak_kb "$work/alone.time")" 'BEGIN { print k / 1024 }')" "$(wall_s "$work/alone.time")"
  rm -rf "$ws"
done
echo "step = the build step of prepare (peak of osprey's process); cmake alone = the stand-in CMake, its output discarded"
