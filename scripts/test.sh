#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test (installing
# missing build packages first).
#
#   ./scripts/test.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset ci
cmake --build --preset ci --parallel "$jobs"
ctest --preset ci --parallel "$jobs" --no-tests=error
