#!/usr/bin/env bash
# Installs tildefmt into a temporary prefix and builds and runs the consumer
# projects against it: find_package, pkg-config, and add_subdirectory of
# the source tree. Each program must print its one line exactly, and the
# installed docs must hold no dangling link.
#
#   scripts/consumers.sh [build directory to install from, default build/ci]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${1:-build/ci}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

expect_output() {
  local what=$1 expected=$2 got
  shift 2
  got=$("$@")
  if [[ $got != "$expected" ]]; then
    echo "$what: expected '$expected', got '$got'" >&2
    exit 1
  fi
  echo "$what: ok ($got)"
}

cmake --build "$build" --parallel --target tildefmt tildefmt_cli
cmake --install "$build" --prefix "$work/prefix" >/dev/null
[[ -x $work/prefix/bin/tildefmt ]] || { echo "the tool was not installed" >&2; exit 1; }
version=$(sed -n 's/^#define TILDEFMT_VERSION_STRING "\(.*\)"$/\1/p' include/tildefmt/version.hpp)
expect_output "installed tool" "tildefmt $version" "$work/prefix/bin/tildefmt" --version
# The installed README and guides link only to files that were installed.
scripts/check-doc-links.sh "$(dirname "$(find "$work/prefix" -path '*/doc/tildefmt/README.md')")"

cmake -S examples/consumer-find-package -B "$work/find-package" -G Ninja \
  -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/find-package" >/dev/null
expect_output "find_package consumer" "1 + 2 = 3" "$work/find-package/consumer"

libdir=$(dirname "$(find "$work/prefix" -name tildefmt.pc)")
flags=$(PKG_CONFIG_PATH=$libdir pkg-config --cflags --libs tildefmt)
# shellcheck disable=SC2086
c++ -std=c++20 examples/consumer-find-package/main.cpp $flags -o "$work/pkg-config-consumer"
expect_output "pkg-config consumer" "1 + 2 = 3" "$work/pkg-config-consumer"

cmake -S examples/consumer-subdirectory -B "$work/subdirectory" -G Ninja >/dev/null
cmake --build "$work/subdirectory" --parallel >/dev/null
expect_output "add_subdirectory consumer" "hello world" "$work/subdirectory/consumer"
