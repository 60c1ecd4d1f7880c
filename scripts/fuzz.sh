#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ (clang 19, libFuzzer, ASan, UBSan) and runs
# every one of them for a fixed time, all at once, with memory limits low
# enough that an input which makes a reader allocate out of proportion fails.
# A crash, a leak, a timeout or a limit hit fails the run; the input that
# caused it is kept under build/fuzz/artifacts/<target>/.
#
#   scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-${OSPREY_FUZZ_SECONDS:-60}}"
build="$root/build/fuzz"

cmake -S "$root/fuzz" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

# Inputs are at most 1 MiB; every reader holds at most a few times its input.
limits=(-rss_limit_mb=768 -malloc_limit_mb=64 -timeout=10 -max_len=1048576)

pids=()
names=()
while IFS=$'\t' read -r exe seeds; do
  name="$(basename "$exe")"
  corpus="$build/corpus/$name"
  artifacts="$build/artifacts/$name"
  mkdir -p "$corpus" "$artifacts"
  "$exe" "${limits[@]}" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$corpus" "$seeds" >"$build/$name.log" 2>&1 &
  pids+=("$!")
  names+=("$name")
done <"$build/targets.txt"

failed=0
for i in "${!pids[@]}"; do
  name="${names[$i]}"
  if wait "${pids[$i]}"; then
    echo "fuzz $name: ok ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/$name.log" | grep -o '[0-9]*$') runs)"
  else
    failed=1
    echo "fuzz $name: FAILED, see $build/$name.log; reproducer in $build/artifacts/$name/" >&2
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$build/$name.log" | head -5 >&2 || true
  fi
done
exit "$failed"
