#!/usr/bin/env bash
# Instructions per call of S1, S2, S3 and S5 (S3 and S5 per element, over
# 1000), from callgrind: (I(2200 calls) - I(200 calls)) / 2000 on the
# release build.
#   bench/callgrind.sh [build-dir]   (default build/release)
# CALLGRIND_DRIVER and CALLGRIND_SCENARIOS choose another driver and its
# scenarios (bench/callgrind_variadic.sh does).
set -euo pipefail
build=${1:-build/release}
driver=$build/bench/${CALLGRIND_DRIVER:-tildefmt_callgrind_driver}
[[ -x $driver ]] || { echo "build $driver first (cmake --build --preset release)" >&2; exit 2; }
count() {
  local out
  out=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file="$out" "$driver" "$1" "$2" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
  rm -f "$out"
}
for s in ${CALLGRIND_SCENARIOS:-S1 S2 S3 S5}; do
  small=$(count "$s" 200)
  large=$(count "$s" 2200)
  if [[ $s == S3 || $s == S5 ]]; then
    awk -v s="$s" -v a="$small" -v b="$large" 'BEGIN { printf "%s %.1f per element\n", s, (b - a) / 2000 / 1000 }'
  else
    awk -v s="$s" -v a="$small" -v b="$large" 'BEGIN { printf "%s %.0f per call\n", s, (b - a) / 2000 }'
  fi
done
