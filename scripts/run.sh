#!/usr/bin/env bash
# Builds everything, creates an emulated device (if it does not exist yet), boots it, shows what
# runs and the configuration store, opens the client utility kav, and stops what the boot started
# when kav ends. Without a display kav runs on Qt's offscreen platform, writes a picture of every
# page and dialog into the device folder's screenshots/ and says where. The device folder is
# --device DIR, else $ZEP_DEVICE, else the default under $XDG_STATE_HOME.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default
cmake --build --preset default -j 2
bin=build/default/bin
"$bin/zepdevice" "$@" create --if-missing
"$bin/zepdevice" "$@" stop >/dev/null 2>&1 || true  # leftovers of an interrupted run
"$bin/zepdevice" "$@" boot
trap '"$bin/zepdevice" "$@" stop' EXIT
"$bin/zepdevice" "$@" status
"$bin/zepdevice" "$@" show
"$bin/zepdevice" "$@" run kav
