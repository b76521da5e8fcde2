#!/usr/bin/env bash
# Builds the fuzzers (the `fuzz` preset, clang) and runs every harness for a
# short while, each on a scratch copy of its seed corpus and the saved
# regressions: first the ordinary harnesses all at once, then the big-input
# harnesses all at once. Fails when any harness finds a crash, a sanitizer
# report, a leak, a hang, a call slower than the work bound allows or a
# broken invariant; the inputs that show it are kept in build/fuzz/findings/.
#
#   scripts/fuzz-short.sh            # 60 seconds per harness
#   FUZZ_SECONDS=600 scripts/fuzz-short.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
harnesses=(read format round_trip call csv)
big_harnesses=(big_read big_format big_call)

# libFuzzer's runtime ships apart from clang itself.
if [ -x "$root/scripts/deps.sh" ]; then
  "$root/scripts/deps.sh" clang libclang-rt-dev
fi
if ! command -v clang++ >/dev/null; then
  echo "fuzz-short: clang++ is needed (Debian: clang libclang-rt-dev)" >&2
  exit 1
fi

cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
findings="$root/build/fuzz/findings"
mkdir -p "$findings"

failed=0
# Runs the harnesses named at the same time and waits for them.
run_round() {
  declare -A pids
  local h seeds dict options
  for h in "$@"; do
    mkdir -p "$work/$h/corpus" "$work/$h/artifacts"
    seeds=${h#big_}
    cp "$root/fuzz/corpus/$seeds/"* "$work/$h/corpus/"
    if [ -d "$root/fuzz/corpus/$h" ]; then cp "$root/fuzz/corpus/$h/"* "$work/$h/corpus/"; fi
    if [ -d "$root/fuzz/corpus/regressions" ]; then
      cp "$root/fuzz/corpus/regressions/"* "$work/$h/corpus/" 2>/dev/null || true
    fi
    dict="$work/$h/dict"
    case $seeds in
      format) cp "$root/fuzz/format.dict" "$dict" ;;
      call) cp "$root/fuzz/call.dict" "$dict" ;;
      *) cp "$root/fuzz/read.dict" "$dict" ;;
    esac
    options=(-timeout=20 -rss_limit_mb=4096)
    if [ "$h" != "$seeds" ]; then
      # Big inputs come from expanding short ones; a call may take the work
      # bound's time and as much memory as its limits allow. The harness
      # times each call against its budget itself, so libFuzzer's report of
      # units slower than 10 s (a failed call may spend three budgets, on
      # three destinations) is moved up to the timeout.
      cat "$root/fuzz/expand.dict" >>"$dict"
      options=(-max_len=65536 -timeout=100 -report_slow_units=100 -rss_limit_mb=4096 -malloc_limit_mb=2048)
    fi
    "$root/build/fuzz/fuzz/fuzz_$h" -max_total_time="$seconds" "${options[@]}" \
      -dict="$dict" -print_final_stats=1 -artifact_prefix="$work/$h/artifacts/" "$work/$h/corpus" \
      >"$work/$h/log" 2>&1 &
    pids[$h]=$!
  done

  for h in "$@"; do
    local status=0 runs artifacts a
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
}

run_round "${harnesses[@]}"
run_round "${big_harnesses[@]}"

if [ "$failed" -ne 0 ]; then
  echo "fuzz-short: findings above"
  exit 1
fi
echo "fuzz-short: all harnesses clean"
