#!/usr/bin/env bash
# Instructions per call of the variadic rows S1v, S10 (S1v on a literal)
# and S9 and of {fmt}'s calls beside them, from callgrind:
# (I(2200 calls) - I(200 calls)) / 2000 on the release build, counted by
# bench/callgrind.sh.
#   bench/callgrind_variadic.sh [build-dir]   (default build/release)
set -euo pipefail
CALLGRIND_DRIVER=tildefmt_variadic_callgrind_driver CALLGRIND_SCENARIOS="S1v S10 S1v_fmt S9 S9_fmt" \
  exec "$(dirname "$0")/callgrind.sh" "$@"
