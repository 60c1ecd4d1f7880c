#!/usr/bin/env bash
# Sets up, builds the native osprey and runs it with the given arguments
# (`osprey doctor` when there are none).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" >&2
cmake --preset linux -S "$root" -DOSPREY_BUILD_TESTS=OFF >&2
cmake --build --preset linux --target osprey >&2
if [ "$#" -eq 0 ]; then
  set -- doctor
fi
exec "$root/build/linux/apps/osprey/osprey" "$@"
