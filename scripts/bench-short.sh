#!/usr/bin/env bash
# Keeps the benchmark suite building and running: one repetition, small n
# only, well under a minute. Times are printed but never judged.
#
#   scripts/bench-short.sh [build directory, default build/release]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

build=${1:-build/release}
out=$build/bench-results
mkdir -p "$out"

configure() {
  if [[ $build == build/release ]]; then
    cmake --preset release
  else
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTILDEFMT_BENCH=ON
  fi
}
# The build log is shown only when the build fails.
if ! { configure && cmake --build "$build" --target tildefmt_bench tildefmt_bench_memory; } >"$out/build.log" 2>&1; then
  cat "$out/build.log" >&2
  exit 1
fi

# The fixed-size scenarios and the smallest n of every scaling one.
"$build/bench/tildefmt_bench" --benchmark_filter='^S[128]_.*/[a-z_]+(/100)?$|/(1000|1024)$' \
  --benchmark_min_time=0.01 --benchmark_out="$out/short.json" --benchmark_out_format=json \
  >"$out/short-console.txt" 2>&1 || {
  cat "$out/short-console.txt" >&2
  exit 1
}
"$build/bench/tildefmt_bench_memory" S3 1000 >"$out/short-memory.jsonl"
"$build/bench/tildefmt_bench_memory" S5 1000 >>"$out/short-memory.jsonl"
python3 bench/table.py "$out/short.json" "$out/short-memory.jsonl" --note "short run: one repetition, small n"
