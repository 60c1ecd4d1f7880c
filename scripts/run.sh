#!/usr/bin/env bash
# Sets up, builds the native osprey and runs it with the given arguments
# (`osprey doctor` when there are none). It may be started from any folder:
# the build runs in the checkout, osprey in the folder it was started from,
# so relative paths in the arguments mean what they say.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" >&2
# CMake reads the presets from the current folder. The test switch is left as
# the build folder's cache has it (on when the folder is new), so a test
# build in the same folder later still builds and finds its tests.
(
  cd "$root"
  cmake --preset linux >&2
  cmake --build --preset linux --target osprey >&2
)
if [ "$#" -eq 0 ]; then
  set -- doctor
fi
exec "$root/build/linux/apps/osprey/osprey" "$@"
