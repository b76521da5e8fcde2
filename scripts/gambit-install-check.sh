#!/usr/bin/env bash
# Installs the Gambit module from a build directory into a temporary prefix
# and checks that gsi loads it from there and formats with it.
#
#   scripts/gambit-install-check.sh [build directory, default build/ci]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${1:-build/ci}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --parallel --target tildefmt_gambit
cmake --install "$build" --prefix "$work/prefix" >/dev/null
module=$(find "$work/prefix" -name tildefmt.o1 | head -1)
[[ -n $module ]] || { echo "tildefmt.o1 was not installed" >&2; exit 1; }
got=$(cd "$(dirname "$module")" && gsi -e '(load "tildefmt")' -e '(display (format #f "~a item~:p~%" 3))')
if [[ $got != "3 items" ]]; then
  echo "installed module: expected '3 items', got '$got'" >&2
  exit 1
fi
echo "installed module: ok ($got)"
