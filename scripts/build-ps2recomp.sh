#!/usr/bin/env bash
# Builds PS2Recomp's recompiler, ps2_recomp, from a PS2Recomp checkout and
# leaves it at tools/ps2_recomp.exe under the resources root, the first place
# osprey looks for it (the same name on every system).
#
# Twin of scripts/build-ps2recomp.ps1 (Windows, Visual Studio's CMake and
# Ninja): both take the same steps, numbered alike below, with the same CMake
# line; a change to one belongs in the other.
#
# Usage: scripts/build-ps2recomp.sh [--source DIR] [--deps DIR] [--build DIR] [--root DIR] [--jobs N]
#   --source DIR  the PS2Recomp checkout (default: $OSPREY_PS2RECOMP_SRC, else
#                 third_party/PS2Recomp in this repository)
#   --deps DIR    unpacked sources of the recompiler's dependencies, one folder
#                 each: elfio, toml11, fmt, libdwarf, rabbitizer. Without it
#                 CMake downloads them, as PS2Recomp's project says.
#   --build DIR   the build folder (default: build/ps2recomp in this
#                 repository); configured once, later runs build in it again
#                 (delete it to configure afresh)
#   --root DIR    the resources root that receives tools/ps2_recomp.exe
#                 (default: $OSPREY_RESOURCES, else this repository)
#   --jobs N      parallel compile jobs (default: every processor)
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
source_dir="${OSPREY_PS2RECOMP_SRC:-$repo/third_party/PS2Recomp}"
deps_dir=""
build_dir="$repo/build/ps2recomp"
root="${OSPREY_RESOURCES:-$repo}"
jobs="$(nproc 2>/dev/null || echo 4)"

fail() { echo "build-ps2recomp: $*" >&2; exit 1; }

while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || fail "$1 needs a value"
  case "$1" in
    --source) source_dir="$2" ;;
    --deps) deps_dir="$2" ;;
    --build) build_dir="$2" ;;
    --root) root="$2" ;;
    --jobs) jobs="$2" ;;
    *) fail "unknown option $1 (see the usage at the top of $0)" ;;
  esac
  shift 2
done

# 1. The sources: a checkout holding the recompiler's project.
if [ ! -f "$source_dir/ps2xRecomp/CMakeLists.txt" ]; then
  fail "PS2Recomp's sources are missing at $source_dir. Set OSPREY_PS2RECOMP_SRC or run \`git submodule update --init third_party/PS2Recomp\`."
fi

# 2. The build tools: CMake and Ninja (on Windows, Visual Studio's own).
command -v cmake >/dev/null || fail "CMake was not found. Install it (Debian: apt-get install cmake)."
command -v ninja >/dev/null || fail "Ninja was not found. Install it (Debian: apt-get install ninja-build)."

# 3. The dependencies: the unpacked sources when given, else a download.
fetch_args=()
if [ -n "$deps_dir" ]; then
  for dep in elfio toml11 fmt libdwarf rabbitizer; do
    [ -d "$deps_dir/$dep" ] || fail "the dependency sources lack $deps_dir/$dep"
  done
  deps_dir="$(cd "$deps_dir" && pwd)"
  fetch_args=(-DFETCHCONTENT_FULLY_DISCONNECTED=ON
              "-DFETCHCONTENT_SOURCE_DIR_ELFIO=$deps_dir/elfio"
              "-DFETCHCONTENT_SOURCE_DIR_TOML11=$deps_dir/toml11"
              "-DFETCHCONTENT_SOURCE_DIR_FMT=$deps_dir/fmt"
              "-DFETCHCONTENT_SOURCE_DIR_LIBDWARF=$deps_dir/libdwarf"
              "-DFETCHCONTENT_SOURCE_DIR_RABBITIZER=$deps_dir/rabbitizer")
fi

# 4. Configure once: the top-level project with only the recompiler on.
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DPS2X_BUILD_RUNTIME=OFF -DPS2X_BUILD_ANALYZER=OFF -DPS2X_BUILD_TEST=OFF -DPS2X_BUILD_STUDIO=OFF \
    "${fetch_args[@]}" || fail "configuring failed; see the output above"
fi

# 5. Build the recompiler alone.
cmake --build "$build_dir" --target ps2_recomp --parallel "$jobs" || fail "the build failed; see the output above"

# 6. Leave it where osprey looks first, replacing an older one in one step.
built="$build_dir/ps2xRecomp/ps2_recomp"
[ -f "$built" ] || fail "the build finished but $built is missing"
mkdir -p "$root/tools"
target="$root/tools/ps2_recomp.exe"
if ! cmp -s "$built" "$target"; then
  cp "$built" "$target.part"
  mv -f "$target.part" "$target"
fi
echo "ps2_recomp: $target"
