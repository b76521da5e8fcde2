#!/usr/bin/env bash
# Compiles bench.scm with gsc and runs it against the module built in a build
# directory (default build/release, then build/ci).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-}
if [[ -z "$build" ]]; then
  for b in "$root/build/release" "$root/build/ci"; do
    [[ -f "$b/gambit/tildefmt.o1" ]] && build=$b && break
  done
fi
[[ -n "$build" && -f "$build/gambit/tildefmt.o1" ]] || { echo "no gambit/tildefmt.o1 in a build directory" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/bench/gambit/bench.scm" "$work/"
gsc -o "$work/bench.o1" "$work/bench.scm"
gsi -e "(load \"$build/gambit/tildefmt\")" -e "(load \"$work/bench\")"
