#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Idempotent and non-interactive: apt-get update runs only when something is
# missing, and a second run on a complete machine does nothing.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git lld
  # the second compiler (the ThreadSanitizer tree) and its sanitizer run time
  clang libclang-rt-14-dev
  # GUI
  libimgui-dev libglfw3-dev libgl-dev libx11-dev libgl1-mesa-dri libstb-dev
  # files, database, geo
  librapidxml-dev libsqlite3-dev sqlite3 libnetcdf-dev netcdf-bin iso-codes
  libcurl4-openssl-dev ca-certificates libcairo2-dev
  # the terminal window the schedule importer runs in
  xterm
  # signal processing, audio, USB
  libfftw3-dev libfaad-dev librtaudio-dev libsamplerate0-dev libusb-1.0-0-dev
  # a sound server with a null sink for checking audio output on machines
  # without a sound card
  pulseaudio pulseaudio-utils
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libliquid-dev umockdev libumockdev-dev libfec-dev
  xvfb xauth imagemagick python3 python3-numpy python3-scipy curl procps
  # fonts and locales
  fonts-dejavu-core fonts-font-awesome locales tzdata
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -q
  $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
fi

# Locales the formatting tests use.
need_gen=0
for loc in en_US.UTF-8 de_DE.UTF-8; do
  norm=$(echo "$loc" | sed 's/UTF-8/utf8/')
  if ! locale -a 2>/dev/null | grep -qx "$norm"; then
    need_gen=1
    if [ -f /etc/locale.gen ] && ! grep -q "^$loc UTF-8" /etc/locale.gen; then
      echo "$loc UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
    fi
  fi
done
if [ $need_gen -eq 1 ]; then
  $SUDO locale-gen
fi
