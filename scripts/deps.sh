#!/usr/bin/env bash
# Installs the Debian packages a build step needs, only those that are
# missing. --tool: what the library and the tool need; without it also what
# the tests and benchmarks need. Extra package names may follow (CI adds its
# tools).
#
#   scripts/deps.sh [--tool] [PACKAGE ...]
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config libgmp-dev libutf8proc-dev nlohmann-json3-dev)
if [[ ${1:-} == --tool ]]; then
  shift
else
  # python3 turns the embedding guide's examples into a test; gambc and a C
  # compiler build the Gambit module, whose Scheme tests ctest runs.
  packages+=(libgtest-dev libbenchmark-dev libfmt-dev python3 gambc build-essential)
fi
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]] || ! command -v apt-get >/dev/null; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
