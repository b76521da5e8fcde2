#!/usr/bin/env bash
# Checks that every relative link of the Markdown pages under DIR names a
# file or directory that exists (URLs and in-page anchors are not checked).
# CI runs it on the sources and on the installed docs (scripts/consumers.sh).
#
#   scripts/check-doc-links.sh DIR
set -euo pipefail

dir=${1:?usage: scripts/check-doc-links.sh DIR}
broken=0
checked=0
while IFS= read -r -d '' page; do
  base=$(dirname "$page")
  # [TEXT](TARGET) and [TEXT](TARGET#ANCHOR); a target with a colon (a URL)
  # or a space (code such as `[](std::span<const Value> args)`) is no link.
  while IFS= read -r target; do
    checked=$((checked + 1))
    if [[ ! -e $base/$target ]]; then
      echo "$page: broken link to $target" >&2
      broken=$((broken + 1))
    fi
  done < <(grep -oE '\[[^]]*\]\([^):# ]+(#[^) ]*)?\)' "$page" | sed -E 's/^.*\]\(([^)#]+).*$/\1/')
done < <(find "$dir" -name node_modules -prune -o -name build -prune -o -name '*.md' -print0)
if ((checked == 0)); then
  echo "no relative links found under $dir" >&2
  exit 1
fi
((broken == 0)) || exit 1
echo "doc links: $checked checked under $dir"
