#!/usr/bin/env bash
# Builds everything, creates an emulated device (if it does not exist yet) and runs the main job
# on it. The device folder is $ZEP_DEVICE, or the default under $XDG_STATE_HOME.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default
cmake --build --preset default -j 2
bin=build/default/bin
"$bin/zepdevice" create --if-missing "$@"
"$bin/zepdevice" show "$@"
