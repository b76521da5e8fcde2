#!/usr/bin/env bash
# Fails when an #include of the library crosses a layer upward. The layers,
# lowest first; a folder may include its own files, the public headers and
# the folders below it:
#
#   include/tildefmt   public headers: only each other
#   src/runtime        the host: values, numbers, strings, ports, reader, printer
#   src/core           module state, output primitives, error path
#   src/render         object printer, padding, number text
#   src/interpreter    the directive interpreter
#   src/entry          the `format` entry and the Runtime that assembles it all
#   src/cli            the command-line tool: only the public headers
#
# scripts/check-link-layers.sh checks the same order on the built objects'
# symbols, which also catches a function declared low and defined high.
#
# scripts/layer-exceptions.txt lists the upward includes still waiting for
# their move ("FILE INCLUDED" per line, # comments); the check also fails
# when a listed include is gone, so the list only shrinks.
#
#   scripts/check-layers.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

rank() {
  case $1 in
    runtime) echo 1 ;;
    core) echo 2 ;;
    render) echo 3 ;;
    interpreter) echo 4 ;;
    entry) echo 5 ;;
    cli) echo 6 ;;
    *) echo 99 ;;
  esac
}

exceptions=scripts/layer-exceptions.txt
found=$(mktemp)
trap 'rm -f "$found"' EXIT

# Every include "X/..." of every file under include/ and src/, as "FILE X/...".
while IFS= read -r file; do
  { grep -o '^#include "[^"]*"' "$file" || true; } | sed 's/^#include "\(.*\)"$/\1/' | while IFS= read -r inc; do
    echo "$file $inc"
  done
done < <(git ls-files 'include/*.hpp' 'src/*.cpp' 'src/*.hpp') >"$found.all"

status=0
while read -r file inc; do
  target=${inc%%/*}
  upward=0
  if [[ $file == include/* ]]; then
    [[ $target == tildefmt ]] || upward=1
  else
    layer=$(echo "$file" | cut -d/ -f2)
    if [[ $target == tildefmt ]]; then
      upward=0
    elif [[ $layer == cli ]]; then
      [[ $target == cli ]] || upward=1
    elif (($(rank "$target") > $(rank "$layer"))); then
      upward=1
    fi
  fi
  if ((upward)); then
    echo "$file $inc" >>"$found"
  fi
done <"$found.all"
rm -f "$found.all"

listed=$(grep -v '^\s*#' "$exceptions" | grep -v '^\s*$' | sort -u || true)
while read -r line; do
  [[ -z $line ]] && continue
  if ! grep -qxF "$line" <<<"$listed"; then
    echo "upward include: $line" >&2
    status=1
  fi
done < <(sort -u "$found")
while read -r line; do
  [[ -z $line ]] && continue
  if ! grep -qxF "$line" "$found"; then
    echo "listed in $exceptions but no longer there (remove the line): $line" >&2
    status=1
  fi
done <<<"$listed"

if ((status == 0)); then
  echo "layers hold: $(wc -l <"$found") known upward include(s) listed in $exceptions"
fi
exit $status
