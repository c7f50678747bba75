#!/usr/bin/env bash
# Installs what is missing, builds and starts the receiver program from its
# run folder. Without a receiver board on the USB bus, and unless ORVANE_USB
# is set, the program runs on the emulated board.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
# Only the program and what its run folder needs (the importer, data files,
# styles, fonts, pictures, database, the emulated board's images): the test
# programs are left to scripts/test.sh, which shares this tree.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS_IN_ALL=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target orvane trevask

# The board's four USB identities (with and without EEPROM, before and after
# its controller firmware is loaded).
BOARD_IDS="1721:0822 1721:0b22 04b4:00f1 04b4:00f3"

board_attached() {
  local d id want
  for d in /sys/bus/usb/devices/*; do
    [ -r "$d/idVendor" ] && [ -r "$d/idProduct" ] || continue
    id="$(cat "$d/idVendor"):$(cat "$d/idProduct")"
    for want in $BOARD_IDS; do
      [ "$id" = "$want" ] && return 0
    done
  done
  if command -v lsusb >/dev/null 2>&1; then
    for want in $BOARD_IDS; do
      lsusb -d "$want" >/dev/null 2>&1 && return 0
    done
  fi
  return 1
}

if [ -n "${ORVANE_USB+set}" ]; then
  echo "orvane: ORVANE_USB=${ORVANE_USB} as set by the user"
elif board_attached; then
  echo "orvane: receiver board found on the USB bus"
else
  export ORVANE_USB=emulator
  echo "orvane: no receiver board found on the USB bus: starting on the emulated board (ORVANE_USB=emulator)"
fi

cd build/release/run
exec ./orvane "$@"
