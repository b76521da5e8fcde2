#!/usr/bin/env bash
# Builds the tildefmt tool (installing missing build packages first) and runs
# it on a few examples.
#
#   ./scripts/demo.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh --tool

build=build/demo
echo "Building the tool in $build (the first build takes about 20 s)..."
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTILDEFMT_TESTS=OFF >/dev/null
# Ninja's one-line progress ([12/40] ...) shows the build moving.
cmake --build "$build" --parallel --target tildefmt_cli | grep --line-buffered -o '^\[[0-9]*/[0-9]*\]' |
  tr '\n' ' '
echo
tool=$build/tildefmt

show() {
  printf '$ tildefmt'
  printf " '%s'" "$@"
  printf '\n'
  "$tool" "$@"
}

show '~a has ~d item~:p~%' box 3
show '~s and ~a~%' '"quoted"' '"bare"'
show 'Total: ~:d bytes~%' 1234567
show '~{~a~^, ~}~%' '(red green blue)'
echo "\$ printf '1 2\\n3 4\\n' | tildefmt --each '~a+~a~%'"
printf '1 2\n3 4\n' | "$tool" --each '~a+~a~%'
echo
echo "\$ cd docs/cookbook && tildefmt --csv --header -f report.txt < sales.csv"
(cd docs/cookbook && "$root/$tool" --csv --header -f report.txt <sales.csv)
echo
echo "The tool is at $build/tildefmt; try '$build/tildefmt --help'."
