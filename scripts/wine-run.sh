#!/usr/bin/env bash
# Runs a Windows test executable under wine with a private, quiet prefix.
# OSPREY_WINEPREFIX is set by the test script; the default keeps a manual
# `ctest` in the build folder working too.
set -euo pipefail
export WINEPREFIX="${OSPREY_WINEPREFIX:-$PWD/wineprefix}"
export WINEDEBUG=-all
exec wine "$@"
