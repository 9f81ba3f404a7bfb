#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under address and undefined-behaviour sanitizers (the
# "fuzz" preset) and runs each on its seed corpus. Outside the regular test run.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]   explores for that long per target (default 60)
#   scripts/fuzz.sh --regress              runs every seed of every target once and stops: a
#                                           deterministic regression check (.ci/run uses it)
# A target is every <module>/fuzz/NAME_fuzz.cpp; its seeds are <module>/fuzz/corpus/NAME/.
# ZEP_FUZZ_BUILD_DIR chooses the build folder (default build/fuzz, as the "fuzz" preset).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
mode=explore
seconds=60
if [[ ${1:-} == --regress ]]; then
  mode=regress
elif [[ -n ${1:-} ]]; then
  seconds=$1
fi
build=${ZEP_FUZZ_BUILD_DIR:-$root/build/fuzz}
jobs=${ZEP_JOBS:-2}

sources=()
while IFS= read -r src; do sources+=("$src"); done < <(
  find "$root" -path "$root/build" -prune -o -path '*/fuzz/*_fuzz.cpp' -print | sort)
targets=()
for src in "${sources[@]}"; do targets+=("$(basename "$src" .cpp)"); done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DZEP_SANITIZE=ON -DZEP_FUZZ=ON -DZEP_BENCHMARKS=OFF -DZEP_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

status=0
for src in "${sources[@]}"; do
  t=$(basename "$src" .cpp)
  seeds="$(dirname "$src")/corpus/${t%_fuzz}"
  artifacts="$build/fuzz-artifacts"
  mkdir -p "$artifacts"
  if [[ ! -d $seeds ]] || [[ -z $(ls -A "$seeds") ]]; then
    echo "fuzz: $t has no seeds in $seeds" >&2
    status=1
    continue
  fi
  if [[ $mode == regress ]]; then
    # Each seed runs once, in name order; nothing is written beside the seeds.
    echo "fuzz: $t over $(ls "$seeds" | wc -l) seeds"
    if ! "$build/bin/$t" -runs=0 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$artifacts/$t-" "$seeds" >"$build/$t.log" 2>&1; then
      cat "$build/$t.log" >&2
      echo "fuzz: $t fails on a seed; see above" >&2
      status=1
    fi
    continue
  fi
  corpus="$build/fuzz-corpus/$t"
  mkdir -p "$corpus"
  echo "fuzz: $t for ${seconds}s"
  if ! "$build/bin/$t" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/$t-" "$corpus" "$seeds"; then
    echo "fuzz: $t found a problem; inputs are in $artifacts" >&2
    status=1
  fi
done
exit $status
