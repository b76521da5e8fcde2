#!/usr/bin/env bash
# Builds the release preset and prints the benchmark table: each scenario's
# tildefmt time, every peer's time and the ratio, all measured in one run
# (medians of several repetitions), then peak heap use and the targets.
#
#   scripts/bench.sh                                   the full suite
#   scripts/bench.sh --benchmark_filter=S3             extra flags go to the benchmark binary
#   BENCH_REPETITIONS=9 scripts/bench.sh               more repetitions
#   BENCH_CPU=3 scripts/bench.sh                       pinned to one cpu (taskset)
#
# The machines' memcpy switches to `rep movsb` from 2 KiB on, which makes
# some 8-64 KiB copies slow; copies up to 128 KiB are kept on the vector
# path by default. BENCH_GLIBC_TUNABLES overrides the setting ("" for none).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

repetitions=${BENCH_REPETITIONS:-5}
tunables=${BENCH_GLIBC_TUNABLES-glibc.cpu.x86_rep_movsb_threshold=131072}
build=build/release
out=$build/bench-results
mkdir -p "$out"

# The build log is shown only when the build fails.
if ! { cmake --preset release && cmake --build --preset release --target tildefmt_bench tildefmt_bench_memory; } \
  >"$out/build.log" 2>&1; then
  cat "$out/build.log" >&2
  exit 1
fi

pin=()
if [[ -n ${BENCH_CPU:-} ]]; then pin=(taskset -c "$BENCH_CPU"); fi

GLIBC_TUNABLES=$tunables "${pin[@]}" "$build/bench/tildefmt_bench" \
  --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/results.json" --benchmark_out_format=json "$@" >"$out/console.txt" 2>&1 || {
  cat "$out/console.txt" >&2
  exit 1
}
GLIBC_TUNABLES=$tunables "${pin[@]}" "$build/bench/tildefmt_bench_memory" >"$out/memory.jsonl"

python3 bench/table.py "$out/results.json" "$out/memory.jsonl" \
  --note "GLIBC_TUNABLES=${tunables:-<unset>} (memcpy's rep movsb threshold), repetitions: $repetitions${BENCH_CPU:+, pinned to cpu $BENCH_CPU}" \
  --note "control texts: TILDEFMT_INTERPRETER=${TILDEFMT_INTERPRETER:-<unset>, compiled on second use>}" \
  --note "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $(uname -sr)" \
  | tee "$out/table.txt"
