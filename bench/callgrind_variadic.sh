#!/usr/bin/env bash
# Instructions per call of the variadic rows S1v and S9 and of {fmt}'s
# calls beside them, from callgrind: (I(2200 calls) - I(200 calls)) / 2000
# on the release build.
#   bench/callgrind_variadic.sh [build-dir]   (default build/release)
set -euo pipefail
build=${1:-build/release}
driver=$build/bench/tildefmt_variadic_callgrind_driver
[[ -x $driver ]] || { echo "build $driver first (cmake --build --preset release)" >&2; exit 2; }
count() {
  local out
  out=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file="$out" "$driver" "$1" "$2" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
  rm -f "$out"
}
for s in S1v S1v_fmt S9 S9_fmt; do
  small=$(count "$s" 200)
  large=$(count "$s" 2200)
  awk -v s="$s" -v a="$small" -v b="$large" 'BEGIN { printf "%s %.0f per call\n", s, (b - a) / 2000 }'
done
