#!/usr/bin/env bash
# Builds the fuzzers (the `fuzz` preset, clang) and runs every harness at the
# same time for a short while, each on a scratch copy of its seed corpus and
# the saved regressions. Fails when any harness finds a crash, a sanitizer
# report, a leak, a hang or a broken invariant; the inputs that show it are
# kept in build/fuzz/findings/.
#
#   scripts/fuzz-short.sh            # 60 seconds per harness
#   FUZZ_SECONDS=600 scripts/fuzz-short.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
harnesses=(read format round_trip call csv)

# libFuzzer's runtime ships apart from clang itself.
if [ -x "$root/scripts/deps.sh" ]; then
  "$root/scripts/deps.sh" clang libclang-rt-14-dev
fi
if ! command -v clang++ >/dev/null; then
  echo "fuzz-short: clang++ is needed (Debian: clang libclang-rt-14-dev)" >&2
  exit 1
fi

cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
findings="$root/build/fuzz/findings"
mkdir -p "$findings"

declare -A pids
for h in "${harnesses[@]}"; do
  mkdir -p "$work/$h/corpus" "$work/$h/artifacts"
  cp "$root/fuzz/corpus/$h/"* "$work/$h/corpus/"
  if [ -d "$root/fuzz/corpus/regressions" ]; then
    cp "$root/fuzz/corpus/regressions/"* "$work/$h/corpus/" 2>/dev/null || true
  fi
  dict="$root/fuzz/read.dict"
  [ "$h" = format ] && dict="$root/fuzz/format.dict"
  [ "$h" = call ] && dict="$root/fuzz/call.dict"
  "$root/build/fuzz/fuzz/fuzz_$h" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -dict="$dict" -print_final_stats=1 -artifact_prefix="$work/$h/artifacts/" "$work/$h/corpus" \
    >"$work/$h/log" 2>&1 &
  pids[$h]=$!
done

failed=0
for h in "${harnesses[@]}"; do
  status=0
  wait "${pids[$h]}" || status=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$h/log" | grep -o '[0-9]*$' || echo "?")
  artifacts=("$work/$h/artifacts/"*)
  if [ "$status" -ne 0 ] || [ -e "${artifacts[0]}" ]; then
    failed=1
    echo "fuzz_$h: FAILED after $runs runs (exit $status)"
    tail -n 40 "$work/$h/log"
    for a in "${artifacts[@]}"; do
      [ -e "$a" ] || continue
      cp "$a" "$findings/$h-$(basename "$a")"
      echo "  kept $findings/$h-$(basename "$a")"
    done
  else
    echo "fuzz_$h: $runs runs in ${seconds}s, no findings"
  fi
done

if [ "$failed" -ne 0 ]; then
  echo "fuzz-short: findings above"
  exit 1
fi
echo "fuzz-short: all harnesses clean"
