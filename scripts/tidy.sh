#!/usr/bin/env bash
# Runs clang-tidy with the checks in .clang-tidy over our sources (engine, sdk, game, apps, tools,
# tests, bench) and lists each finding once. Exits 1 when there is any. A developer tool: neither
# the build nor CI runs it. Needs clang-tidy and run-clang-tidy (Debian package clang-tidy).
#
#   scripts/tidy.sh [path-regex...]    e.g. scripts/tidy.sh engine/core game/ui
#
# Uses the compile database of the test build (build/test, or $BUILD_DIR); configures it when
# it is missing. Nothing needs to be built first.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
command -v run-clang-tidy >/dev/null || { echo "tidy: run-clang-tidy not found (apt-get install clang-tidy)" >&2; exit 2; }
build="${BUILD_DIR:-build/test}"

if [ ! -f "$build/compile_commands.json" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLANESPLIT_SANITIZE=ON >/dev/null
fi

filters=()
if [ $# -eq 0 ]; then
  filters=("$root/(engine|sdk|game|apps|tools|tests|bench)/")
else
  for p in "$@"; do filters+=("$root/$p"); done
fi

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
# The database holds GCC's flags: clang skips the warning options it does not know, and -Werror
# of the test build must not turn clang's own warnings (not ours to check here) into errors.
run-clang-tidy -p "$build" -quiet -j "$(nproc)" \
  -extra-arg=-Wno-unknown-warning-option -extra-arg=-Wno-error "${filters[@]}" >"$log" 2>&1 || true

# Headers are seen once per file that includes them: each finding is listed once.
findings="$(sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '^/.*: (warning|error): |^Error while processing' | sort -u || true)"
if [ -n "$findings" ]; then
  echo "$findings"
  echo "clang-tidy: $(echo "$findings" | wc -l) finding(s)"
  exit 1
fi
echo "clang-tidy: no findings"
