#!/usr/bin/env bash
# Fails when the object code of a layer needs a symbol that only a higher
# layer defines: an upward dependency that no #include shows, such as a
# member function declared in core and defined in the interpreter. The
# layers are those of scripts/check-layers.sh. It reads the objects of a
# build made with any preset (the ci build by default):
#
#   scripts/check-link-layers.sh [BUILD_DIR]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${1:-build/ci}
objects=$build/CMakeFiles/tildefmt.dir

layers=(runtime core render interpreter entry)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Per layer: the symbols its objects define, and those they need.
for layer in "${layers[@]}"; do
  : >"$work/$layer.defined"
  : >"$work/$layer.needed"
  while IFS= read -r source; do
    object=$objects/$source.o
    if [[ ! -f $object ]]; then
      echo "no object for $source in $build: build it first" >&2
      exit 2
    fi
    nm --defined-only "$object" | awk 'NF == 3 { print $3 }' >>"$work/$layer.defined"
    nm --undefined-only "$object" | awk '{ print $NF }' >>"$work/$layer.needed"
  done < <(git ls-files "src/$layer/*.cpp")
  sort -u -o "$work/$layer.defined" "$work/$layer.defined"
  sort -u -o "$work/$layer.needed" "$work/$layer.needed"
done

status=0
for ((i = 0; i < ${#layers[@]}; i++)); do
  layer=${layers[i]}
  # What this layer and the ones below it define satisfies it.
  : >"$work/below"
  for ((j = 0; j <= i; j++)); do cat "$work/${layers[j]}.defined" >>"$work/below"; done
  sort -u -o "$work/below" "$work/below"
  : >"$work/above"
  for ((j = i + 1; j < ${#layers[@]}; j++)); do cat "$work/${layers[j]}.defined" >>"$work/above"; done
  sort -u -o "$work/above" "$work/above"
  comm -23 "$work/$layer.needed" "$work/below" | comm -12 - "$work/above" >"$work/upward"
  while IFS= read -r symbol; do
    [[ -z $symbol ]] && continue
    echo "src/$layer needs $(c++filt "$symbol"), defined only above it" >&2
    status=1
  done <"$work/upward"
done

if ((status == 0)); then
  echo "link layers hold: no layer needs a symbol defined only above it"
fi
exit $status
