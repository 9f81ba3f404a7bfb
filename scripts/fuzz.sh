#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under address and undefined-behaviour sanitizers and
# runs each for a bounded time on its seed corpus. Outside the regular test run.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]      (default 60)
# ZEP_FUZZ_BUILD_DIR chooses the build folder (default build/fuzz, as the "fuzz" preset).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${ZEP_FUZZ_BUILD_DIR:-$root/build/fuzz}
jobs=${ZEP_JOBS:-2}
targets=(xml_fuzz settings_fuzz)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DZEP_SANITIZE=ON -DZEP_FUZZ=ON -DZEP_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

status=0
for t in "${targets[@]}"; do
  seeds="$root/configlib/fuzz/corpus/${t%_fuzz}"
  corpus="$build/fuzz-corpus/$t"
  artifacts="$build/fuzz-artifacts"
  mkdir -p "$corpus" "$artifacts"
  echo "fuzz: $t for ${seconds}s"
  if ! "$build/bin/$t" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/$t-" "$corpus" "$seeds"; then
    echo "fuzz: $t found a problem; inputs are in $artifacts" >&2
    status=1
  fi
done
exit $status
