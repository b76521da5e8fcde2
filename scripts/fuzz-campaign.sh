#!/usr/bin/env bash
# A long fuzzing campaign: runs each harness until it has executed a given
# number of inputs, split into jobs of equal size that share one corpus per
# harness and run at most CORES at a time. Prints the executions of each
# harness at the end; findings are left in WORK/<harness>/artifacts/.
#
#   scripts/fuzz-campaign.sh                      # every harness, 10^7 runs each, 4 cores
#   CORES=6 RUNS=20000000 scripts/fuzz-campaign.sh format call
#   BIN=/tmp/fuzzers WORK=/tmp/campaign scripts/fuzz-campaign.sh read
#
# BIN is where the fuzzers are (default: build/fuzz/fuzz, built here first
# unless BIN is given); copy them elsewhere to rebuild while a campaign runs.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-10000000}
cores=${CORES:-4}
work=${WORK:-$root/build/fuzz/campaign}
harnesses=("$@")
# Jobs start in this order, taking turns.
[ ${#harnesses[@]} -eq 0 ] && harnesses=(read round_trip call big_read big_call format big_format)

if [ -z "${BIN:-}" ]; then
  cd "$root"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
  BIN=$root/build/fuzz/fuzz
fi

# Inputs per job: the slower harnesses are cut into smaller jobs, so that the
# cores stay busy and a finding stops only a small part of the campaign.
job_size() {
  case $1 in
    read | round_trip) echo 10000000 ;;
    call) echo 2500000 ;;
    *) echo 500000 ;;
  esac
}

# The harness's dictionary; the big-input harnesses add the expansion tokens.
write_dict() {
  local h=$1 seeds=${1#big_}
  case $seeds in
    format) cat "$root/fuzz/format.dict" ;;
    call) cat "$root/fuzz/call.dict" ;;
    *) cat "$root/fuzz/read.dict" ;;
  esac >"$work/$h/dict"
  if [ "$h" != "$seeds" ]; then cat "$root/fuzz/expand.dict" >>"$work/$h/dict"; fi
}

# Options of the big-input harnesses: long inputs, the memory a call may
# take within the limits, and no slow-unit report before the timeout (the
# harness times each call against its budget itself).
options_for() {
  case $1 in
    big_*) echo "-max_len=65536 -timeout=100 -report_slow_units=100 -rss_limit_mb=4096 -malloc_limit_mb=2048" ;;
    *) echo "-timeout=20 -rss_limit_mb=4096" ;;
  esac
}

declare -A jobs
jobs_file=$(mktemp)
trap 'rm -f "$jobs_file"' EXIT
for h in "${harnesses[@]}"; do
  mkdir -p "$work/$h/corpus" "$work/$h/artifacts" "$work/$h/logs"
  seeds=${h#big_}
  cp -n "$root/fuzz/corpus/$seeds/"* "$work/$h/corpus/" 2>/dev/null || true
  if [ -d "$root/fuzz/corpus/$h" ]; then cp -n "$root/fuzz/corpus/$h/"* "$work/$h/corpus/"; fi
  write_dict "$h"
  cp -n "$root/fuzz/corpus/regressions/"* "$work/$h/corpus/" 2>/dev/null || true
  size=$(job_size "$h")
  jobs[$h]=$(((runs + size - 1) / size))
done

# Jobs of the harnesses take turns, so every harness makes progress from the
# start.
for ((i = 0; ; ++i)); do
  more=0
  for h in "${harnesses[@]}"; do
    n=${jobs[$h]}
    ((i < n)) || continue
    more=1
    echo "$h $i $(((runs + n - 1) / n))" >>"$jobs_file"
  done
  ((more)) || break
done

run_job() {
  local h=$1 i=$2 per=$3
  # shellcheck disable=SC2046
  "$BIN/fuzz_$h" -runs="$per" $(options_for "$h") -dict="$work/$h/dict" -print_final_stats=1 \
    -artifact_prefix="$work/$h/artifacts/" "$work/$h/corpus" >"$work/$h/logs/$run_id-$i.log" 2>&1 || true
}
export -f run_job options_for
run_id=$(date +%Y%m%d%H%M%S)
export BIN work root run_id
xargs -P "$cores" -L 1 bash -c 'run_job "$@"' _ <"$jobs_file"

for h in "${harnesses[@]}"; do
  total=0
  for log in "$work/$h/logs/"*.log; do
    n=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    total=$((total + ${n:-0}))
  done
  findings=$(find "$work/$h/artifacts" -type f | wc -l)
  echo "fuzz_$h: $total executions, $findings findings"
done
