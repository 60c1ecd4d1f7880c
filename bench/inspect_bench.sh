#!/usr/bin/env bash
# Times `osprey inspect` on a 2 GiB disc image, side by side with `isoinfo -l`
# on the same image and `sha1sum` of its boot executable, and again on a small
# image to show that inspect does not grow with the image size. Then runs it on
# crafted images that once made it read far more than they hold, printing the
# time, the peak memory and the error each ends with (each should end within a
# second and stay under 100 MB).
#
# Usage: bench/inspect_bench.sh [runs]     (default 10 runs per command)
# Environment: OSPREY_BIN (default build/linux/apps/osprey/osprey),
#              BENCH_DIR (scratch folder, default a new one under TMPDIR).
# Needs genisoimage (isoinfo) and python3; uses hyperfine when installed.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-10}"
osprey="${OSPREY_BIN:-$root/build/linux/apps/osprey/osprey}"
big_size=$((2 * 1024 * 1024 * 1024))
elf_size=$((4 * 1024 * 1024))  # about the size of a real boot executable

for tool in genisoimage isoinfo sha1sum python3; do
  command -v "$tool" >/dev/null || { echo "inspect_bench: $tool is missing" >&2; exit 1; }
done
[ -x "$osprey" ] || { echo "inspect_bench: no osprey at $osprey (build the linux preset first)" >&2; exit 1; }

source "$root/bench/workdir.sh"
bench_workdir inspect-bench

# A little-endian MIPS ET_EXEC: one code segment of the given size at 0x100000.
make_elf() {
  python3 - "$1" "$2" <<'PY'
import struct, sys
path, size = sys.argv[1], int(sys.argv[2])
header_size, phdr_size = 52, 32
offset = 0x1000
ident = b"\x7fELF" + bytes([1, 1, 1]) + bytes(9)
header = ident + struct.pack("<HHIIIIIHHHHHH", 2, 8, 1, 0x100008, header_size, 0, 0,
                             header_size, phdr_size, 1, 40, 0, 0)
phdr = struct.pack("<IIIIIIII", 1, offset, 0x100000, 0x100000, size, size, 5, 0x1000)
body = bytes((i * 7 + 1) & 0xFF for i in range(256)) * (size // 256)
with open(path, "wb") as f:
    f.write(header + phdr)
    f.write(bytes(offset - header_size - phdr_size))
    f.write(body)
PY
}

# A disc tree: SYSTEM.CNF, the boot executable and, for the large image, a
# filler file made sparse on the scratch disc.
make_image() {
  local name="$1" filler="$2" tree="$work/$1.tree"
  mkdir -p "$tree"
  printf 'BOOT2 = cdrom0:\\SLUS_208.27;1\r\nVER = 1.02\r\nVMODE = NTSC\r\n' >"$tree/SYSTEM.CNF"
  cp "$work/SLUS_208.27" "$tree/SLUS_208.27"
  if [ "$filler" -gt 0 ]; then truncate -s "$filler" "$tree/DATA.BIN"; fi
  genisoimage -quiet -iso-level 2 -V BENCH -sysid PLAYSTATION -o "$work/$name.iso" "$tree"
  rm -rf "$tree"
}

echo "building the images in $work ..."
make_elf "$work/SLUS_208.27" "$elf_size"
make_image big "$big_size"
make_image small 0
ls -l "$work/big.iso" "$work/small.iso" | awk '{print "  " $5 " bytes  " $NF}'

# inspect must have printed a report (exit 0 or 2), not failed.
for image in big small; do
  set +e
  "$osprey" inspect "$work/$image.iso" >"$work/report.txt" 2>"$work/report.err"
  code=$?
  set -e
  if [ "$code" -ne 0 ] && [ "$code" -ne 2 ]; then
    echo "inspect of $image.iso failed with exit $code:" >&2
    cat "$work/report.err" >&2
    exit 1
  fi
done
echo
cat "$work/report.txt"
echo

# Crafted images, written sector by sector: the volume descriptor at 16, a
# terminator at 17, the root directory at 18 and what the case puts after it.
make_crafted() {
  python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
S = 2048

def both16(v): return struct.pack("<H", v) + struct.pack(">H", v)
def both32(v): return struct.pack("<I", v) + struct.pack(">I", v)

def record(name, lba, size, flags=0):
    name = name.encode()
    length = 33 + len(name) + (1 - len(name) % 2)
    rec = bytes([length, 0]) + both32(lba) + both32(size) + bytes(7) + bytes([flags, 0, 0]) + both16(1)
    rec += bytes([len(name)]) + name
    return rec + bytes(length - len(rec))

def directory(lba, size, records):
    # "." and "..", then the records, none crossing a sector's end.
    out, sector = b"", record("\0", lba, size, 2) + record("\1", 18, S, 2)
    for r in records:
        if len(sector) + len(r) > S:
            out += sector + bytes(S - len(sector))
            sector = b""
        sector += r
    return out + sector

def image(path, sectors, root_records, extra):
    root = directory(18, 0, root_records)
    root_size = (len(root) + S - 1) // S * S
    root = directory(18, root_size, root_records)
    pvd = bytearray(S)
    pvd[0:6] = b"\x01CD001"; pvd[6] = 1
    pvd[8:40] = b"PLAYSTATION".ljust(32); pvd[40:72] = b"CRAFTED".ljust(32)
    pvd[80:88] = both32(sectors); pvd[120:124] = both16(1); pvd[124:128] = both16(1); pvd[128:132] = both16(S)
    pvd[156:190] = record("\0", 18, root_size, 2)
    with open(path, "wb") as f:
        f.truncate(sectors * S)
        f.seek(16 * S); f.write(pvd)
        f.seek(17 * S); f.write(b"\xffCD001\x01")
        f.seek(18 * S); f.write(root)
        for lba, data in extra:
            f.seek(lba * S); f.write(data)

four_mib = 4 * 1024 * 1024 // S
# SYSTEM.CNF as 200 multi-extent pieces, each the whole 4 MiB image.
image(f"{work}/amplified-cnf.iso", four_mib,
      [record("SYSTEM.CNF;1", 0, 4 * 1024 * 1024, 0x80 if i < 199 else 0) for i in range(200)], [])
# The boot file as 7 pieces of the whole image: 28 MiB, under PS2 memory, claimed by 4 MiB.
cnf = b"BOOT2 = cdrom0:\\SLUS_208.27;1\r\nVER = 1.02\r\n"
image(f"{work}/amplified-elf.iso", four_mib,
      [record("SLUS_208.27;1", 0, 4 * 1024 * 1024, 0x80 if i < 6 else 0) for i in range(7)]
      + [record("SYSTEM.CNF;1", 100, len(cnf))], [(100, cnf)])
# BOOT2 through LOOP\BACK, BACK being the root again, LOOP a 16 MiB folder:
# 1,600 components, all a 16 KiB SYSTEM.CNF can hold.
loop_lba, loop_size = 200, 16 * 1024 * 1024
deep = b"BOOT2 = cdrom0:\\" + b"LOOP\\BACK\\" * 1600 + b"SLUS_208.27;1\r\n"
deep = deep[:16 * 1024]
loop = directory(loop_lba, loop_size, [record("BACK", 18, S, 2)])
image(f"{work}/deep-boot2.iso", loop_lba + loop_size // S + 1,
      [record("LOOP", loop_lba, loop_size, 2), record("SYSTEM.CNF;1", 100, len(deep))], [(100, deep), (loop_lba, loop)])
PY
}

# Wall time, peak resident memory and the last line of the error report.
measure() {
  python3 - "$@" <<'PY'
import resource, subprocess, sys, time
start = time.monotonic()
run = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, errors="replace")
took = time.monotonic() - start
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
last = (run.stderr.strip().splitlines() or [""])[-1].strip()
print(f"{took:7.3f} s  {peak:7.1f} MB  exit {run.returncode}  {last}")
PY
}

export NO_COLOR=1 OSPREY_LOG=off
make_crafted
echo "crafted images (time, peak memory, exit, last line of the report):"
for image in amplified-cnf amplified-elf deep-boot2; do
  printf '  %-16s %s\n' "$image" "$(measure "$osprey" inspect "$work/$image.iso")"
done
echo

names=("osprey inspect (2 GiB image)" "isoinfo -l (2 GiB image)" "sha1sum (boot executable)" "osprey inspect (small image)"
  "osprey --version (start-up)")
commands=("$osprey inspect $work/big.iso" "isoinfo -l -i $work/big.iso" "sha1sum $work/SLUS_208.27"
  "$osprey inspect $work/small.iso" "$osprey --version")

if command -v hyperfine >/dev/null; then
  args=()
  for i in "${!names[@]}"; do args+=(-n "${names[$i]}" "${commands[$i]}"); done
  hyperfine -N -i --warmup 2 --runs "$runs" "${args[@]}"
  exit 0
fi

# Without hyperfine: one warm-up, then the mean and the best of the runs.
time_ms() {
  local cmd="$1" total=0 best="" start end took
  $cmd >/dev/null 2>&1 || true
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    $cmd >/dev/null 2>&1 || true
    end=$(date +%s%N)
    took=$((end - start))
    total=$((total + took))
    if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
  done
  awk -v t="$total" -v n="$runs" -v b="$best" 'BEGIN { printf "mean %8.2f ms   best %8.2f ms\n", t / n / 1e6, b / 1e6 }'
}

echo "$runs runs each (warm cache):"
for i in "${!names[@]}"; do
  printf '  %-32s %s\n' "${names[$i]}" "$(time_ms "${commands[$i]}")"
done
