#!/usr/bin/env bash
# Times the extract stage on a ~2 GiB disc of a few thousand files mastered by
# xorriso, side by side with `bsdtar -xf` and `xorriso -osirrox on -extract`
# on the same image into the same file system, then a second, skipped run of
# the stage. The image is read into the page cache before every run; written
# data is synced (outside the timing) between runs.
#
# Every command runs `rounds` times, interleaved, and its best time counts.
#
# Usage: bench/extract_bench.sh [files] [total MiB] [rounds]   (default 3000, 2048, 2)
# Environment: EXTRACT_RUN (default build/linux/libs/osprey-pipeline/osprey-extract-run),
#              BENCH_DIR (scratch folder, default a new one under TMPDIR, removed at the end).
# Needs xorriso, bsdtar and python3.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
files="${1:-3000}"
total_mib="${2:-2048}"
rounds="${3:-2}"
stage="${EXTRACT_RUN:-$root/build/linux/libs/osprey-pipeline/osprey-extract-run}"

for tool in xorriso bsdtar python3; do
  command -v "$tool" >/dev/null || { echo "extract_bench: $tool is missing" >&2; exit 1; }
done
[ -x "$stage" ] || { echo "extract_bench: no stage runner at $stage (build the linux preset with tests)" >&2; exit 1; }

source "$root/bench/workdir.sh"
bench_workdir extract-bench discard

# The tree: SYSTEM.CNF, a boot executable, and `files` data files in folders
# of 100 with sizes from 1 KiB up, scaled to the total; the bytes are a
# random 1 MiB block repeated (not zeros, so no tool can leave holes).
echo "building a tree of $files files, $total_mib MiB, in $work ..."
python3 - "$work/tree" "$files" "$total_mib" <<'PY'
import os, random, struct, sys
root, count, total_mib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(7)
block = rng.randbytes(1 << 20)
weights = [rng.randint(1, 1400) for _ in range(count)]
scale = (total_mib << 20) / sum(weights)
os.makedirs(root)
with open(os.path.join(root, "SYSTEM.CNF"), "wb") as f:
    f.write(b"BOOT2 = cdrom0:\\SLUS_208.27;1\r\nVER = 1.02\r\nVMODE = NTSC\r\n")
# A little-endian MIPS ET_EXEC with one code segment.
header = b"\x7fELF" + bytes([1, 1, 1]) + bytes(9) + struct.pack("<HHIIIIIHHHHHH", 2, 8, 1, 0x100008, 52, 0, 0, 52, 32, 1, 40, 0, 0)
phdr = struct.pack("<IIIIIIII", 1, 0x1000, 0x100000, 0x100000, 0x10000, 0x10000, 5, 0x1000)
with open(os.path.join(root, "SLUS_208.27"), "wb") as f:
    f.write(header + phdr + bytes(0x1000 - 84) + block[:0x10000])
for i, weight in enumerate(weights):
    folder = os.path.join(root, "D%03d" % (i // 100))
    os.makedirs(folder, exist_ok=True)
    left = int(weight * scale)
    with open(os.path.join(folder, "F%04d.BIN" % i), "wb") as f:
        while left > 0:
            n = min(left, len(block))
            f.write(block[:n])
            left -= n
PY
xorriso -as mkisofs -quiet -iso-level 3 -V BENCH -sysid PLAYSTATION -o "$work/disc.iso" "$work/tree" 2>/dev/null
rm -rf "$work/tree"
image_bytes=$(stat -c %s "$work/disc.iso")
echo "image: $image_bytes bytes"

now() { date +%s.%N; }
warm() { cat "$work/disc.iso" >/dev/null; }

# time_run NAME OUT COMMAND...: one run into a fresh folder OUT; prints seconds.
time_run() {
  local out="$2"
  shift 2
  warm
  sync
  local start end
  start=$(now)
  "$@" >/dev/null 2>"$work/run.err" || { echo "extract_bench: failed: $*" >&2; cat "$work/run.err" >&2; exit 1; }
  end=$(now)
  sync
  local got
  got=$(find "$out" -type f ! -name '.osprey-*' | wc -l)
  [ "$got" -eq $((files + 2)) ] || { echo "extract_bench: $* extracted $got files, not $((files + 2))" >&2; exit 1; }
  python3 -c "print(f'{$end - $start:.3f}')"
}

best() { python3 -c "import sys; print(min(sys.argv[1:], key=float))" "$@"; }
stage_times=() bsdtar_times=() xorriso_times=()
for ((round = 1; round <= rounds; round++)); do
  stage_times+=("$(time_run stage "$work/stage" "$stage" "$work/disc.iso" "$work/stage")")
  [ "$round" -eq "$rounds" ] || { rm -rf "$work/stage"; sync; }
  mkdir -p "$work/bsdtar"
  bsdtar_times+=("$(time_run bsdtar "$work/bsdtar" bsdtar -xf "$work/disc.iso" -C "$work/bsdtar")")
  rm -rf "$work/bsdtar"; sync
  xorriso_times+=("$(time_run xorriso "$work/xorriso" xorriso -osirrox on -indev "$work/disc.iso" -extract / "$work/xorriso")")
  rm -rf "$work/xorriso"; sync
done
# The stage's folder of the last round is complete and stamped: this run skips.
t_skip=$(time_run skip "$work/stage" "$stage" "$work/disc.iso" "$work/stage")
t_stage=$(best "${stage_times[@]}")
t_bsdtar=$(best "${bsdtar_times[@]}")
t_xorriso=$(best "${xorriso_times[@]}")
echo "all runs (s): stage ${stage_times[*]}; bsdtar ${bsdtar_times[*]}; xorriso ${xorriso_times[*]}"

python3 - "$image_bytes" "$files" "$t_stage" "$t_bsdtar" "$t_xorriso" "$t_skip" <<'PY'
import sys
size, files = int(sys.argv[1]), int(sys.argv[2])
stage, bsdtar, xorriso, skip = map(float, sys.argv[3:7])
fastest = min(bsdtar, xorriso)
print()
print(f"{'run (best of the rounds)':<34} {'seconds':>8} {'MiB/s':>8} {'vs fastest peer':>16}")
for name, t in [("extract stage (first run)", stage), ("bsdtar -xf", bsdtar),
                ("xorriso -osirrox on -extract", xorriso), ("extract stage (skipped run)", skip)]:
    rate = f"{size / (1 << 20) / t:.0f}" if "skipped" not in name else "-"
    print(f"{name:<34} {t:>8.3f} {rate:>8} {t / fastest:>15.2f}x")
print()
print(f"{files + 2} files, {size / (1 << 30):.2f} GiB image; goal: first run within 10 % of the fastest peer "
      f"({'met' if stage <= fastest * 1.10 else 'not met'})")
PY
