#!/bin/sh
# Times the command-line tool against awk on the same records and checks
# that both print the same bytes:
#   bench/cli_vs_awk.sh [tildefmt-binary] [records]
# (default build/release/tildefmt, 10^6 records). For each mode it prints
# the elapsed time and peak memory (/usr/bin/time -v) of both, and the
# tool's number of write(2) calls (strace -c -f, when strace is installed).
set -eu
tool=${1:-build/release/tildefmt}
n=${2:-1000000}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

seq 1 "$n" >"$dir/data"
awk '{printf "%s,name%s,%s.5\n", $1, $1, $1}' "$dir/data" >"$dir/csv"
awk '{printf "[%s, \"name%s\", %s.5]\n", $1, $1, $1}' "$dir/data" >"$dir/json"

# measure NAME INPUT COMMAND...: runs COMMAND on INPUT into $dir/NAME.out.
measure() {
  name=$1 input=$2
  shift 2
  /usr/bin/time -v "$@" <"$input" >"$dir/$name.out" 2>"$dir/$name.time"
  secs=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$dir/$name.time")
  kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$dir/$name.time")
  writes=-
  if command -v strace >/dev/null 2>&1; then
    strace -c -f -o "$dir/$name.strace" "$@" <"$input" >/dev/null
    writes=$(awk '$NF == "write" {print $4}' "$dir/$name.strace")
  fi
  printf '%-14s %10s s %8s KiB %8s writes\n' "$name" "$secs" "$kib" "${writes:-0}"
}

# compare MODE AWK-PROGRAM INPUT TOOL-ARGS...
compare() {
  mode=$1 program=$2 input=$3
  shift 3
  measure "tildefmt$mode" "$input" "$tool" "$@"
  measure "awk$mode" "$input" awk -F, "$program"
  if cmp -s "$dir/tildefmt$mode.out" "$dir/awk$mode.out"; then
    echo "same bytes ($(wc -c <"$dir/awk$mode.out") bytes)"
  else
    echo "OUTPUTS DIFFER" && exit 1
  fi
}

compare "" '{printf "%s items\n", $1}' "$dir/data" --each '~a items~%'
compare "-s" '{printf "%s items\n", $1}' "$dir/data" -s --each '~a items~%'
compare "-csv" '{printf "%s: %s %s\n", $1, $2, $3}' "$dir/csv" --csv '~a: ~a ~a~%'
# awk reads no JSON: its row is the same records as CSV.
sed 's/^\[\([0-9]*\), "\([^"]*\)", \(.*\)\]$/\1,\2,\3/' "$dir/json" >"$dir/json-as-csv"
measure "tildefmt-json" "$dir/json" "$tool" --json '~a: ~a ~a~%'
measure "awk-json" "$dir/json-as-csv" awk -F, '{printf "%s: %s %s\n", $1, $2, $3}'
cmp -s "$dir/tildefmt-json.out" "$dir/awk-json.out" && echo "same bytes" || { echo "OUTPUTS DIFFER"; exit 1; }
