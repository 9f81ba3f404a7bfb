#!/usr/bin/env bash
# Builds everything and runs the whole test suite. Pass a preset name (default: "default",
# or "asan" for the address + undefined-behaviour build).
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
bash scripts/setup.sh
cmake --preset "$preset"
cmake --build --preset "$preset" -j 2
ctest --preset "$preset"
