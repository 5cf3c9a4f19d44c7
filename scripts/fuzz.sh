#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan and UBSan; build/fuzz, apart from every other
# build) and runs each for a bounded time on its seed corpus (fuzz/corpus/<target>) and its kept
# regressions (fuzz/regressions/<target>).
#
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]
#
# Targets run FUZZ_PARALLEL at a time (default 4). New inputs the fuzzer finds are kept in
# build/fuzz/corpus/<target>; a crash, leak, timeout or escaped exception leaves its input in
# build/fuzz/artifacts/<target>/ and the script fails. At the end: runs and executions per
# second for each target.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
parallel=${FUZZ_PARALLEL:-4}
build=build/fuzz
all_targets=(balance_csv balance_load save template input_actions settings preferences)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")

cc=$(command -v clang-14 || command -v clang || true)
cxx=$(command -v clang++-14 || command -v clang++ || true)
if [ -z "$cc" ] || [ -z "$cxx" ]; then
  echo "fuzz.sh: clang is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DLANESPLIT_FUZZ=ON -DLANESPLIT_TESTS=OFF -DLANESPLIT_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-$parallel}" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_target() {
  local t=$1
  local corpus=$build/corpus/$t artifacts=$build/artifacts/$t
  mkdir -p "$corpus" "$artifacts"
  # New inputs go to the first folder only; the committed ones are read.
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=100000 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "fuzz/corpus/$t" "fuzz/regressions/$t" \
    >"$build/fuzz_$t.log" 2>&1
}

mkdir -p "$build"
declare -A pid_of
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  echo "fuzzing $t for ${seconds}s"
  run_target "$t" &
  pid_of[$t]=$!
done

failed=0
printf '\n%-14s %-6s %14s %10s\n' target result executions "exec/s"
for t in "${targets[@]}"; do
  result=ok
  wait "${pid_of[$t]}" || result=FAILED
  log=$build/fuzz_$t.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  if grep -qE "ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|SUMMARY: |^fuzz: " "$log"; then result=FAILED; fi
  [ "$result" = ok ] || failed=1
  printf '%-14s %-6s %14s %10s\n' "$t" "$result" "${runs:-?}" "${rate:-?}"
  [ "$result" = ok ] || { echo "--- $log:"; grep -E -A30 "ERROR|runtime error|^fuzz: " "$log" | head -60; }
done
exit $failed
