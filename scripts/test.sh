#!/usr/bin/env bash
# Sets up, builds both builds and runs every test: natively, then the Windows
# build under wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
"$root/scripts/setup.sh"

jobs="$(nproc)"

# The real PS2Recomp recompiler, which the native tests build, compiles with as many jobs.
cmake --preset linux -DOSPREY_BUILD_TESTS=ON -DOSPREY_PS2RECOMP_JOBS="$jobs"
cmake --build --preset linux -j "$jobs"
ctest --preset linux -j "$jobs"
(cd "$root/launcher/ui" && npm test)

cmake --preset windows -DOSPREY_BUILD_TESTS=ON
# One prefix for the whole run, booted once before the tests start them in parallel.
export OSPREY_WINEPREFIX="$root/build/windows/wineprefix"
WINEPREFIX="$OSPREY_WINEPREFIX" WINEDEBUG=-all wineboot -i >/dev/null 2>&1 || true
WINEPREFIX="$OSPREY_WINEPREFIX" WINEDEBUG=-all wineserver -w || true
cmake --build --preset windows -j "$jobs"
# The wineserver, and the services that the first program of a prefix
# starts, keep that program's output streams open for as long as they run:
# started by a test, they would hold its output, and CTest would wait for that
# test until the last test had ended. They are started here, holding nothing,
# and kept until the tests are over.
wine_quiet() { WINEPREFIX="$OSPREY_WINEPREFIX" WINEDEBUG=-all "$@" </dev/null >/dev/null 2>&1; }
wine_quiet wineserver -p || true
trap 'wine_quiet wineserver -k || true' EXIT
wine_quiet wineboot -i || true
# Wine adds timing noise of its own (prefix start-up, wineserver under load):
# a test that fails there gets one more run before it counts as failed.
ctest --preset windows -j "$jobs" --repeat until-pass:2
"$root/scripts/fuzz.sh"
