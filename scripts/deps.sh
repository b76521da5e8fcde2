#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
# Extra package names may be given as arguments (CI adds its tools).
#
#   scripts/deps.sh [PACKAGE ...]
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config libgmp-dev libutf8proc-dev libgtest-dev libbenchmark-dev libfmt-dev "$@")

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
