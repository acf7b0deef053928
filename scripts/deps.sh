#!/usr/bin/env bash
# Installs the Debian packages Lumora builds and runs with, only those that are missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang-16 libclang-rt-16-dev
  # lld: links the sanitizer builds' test programs several times faster than the default linker
  lld
  # clang-16's sanitizers name functions through its symbolizer: leak suppressions match function names
  llvm-16
  qt6-base-dev qt6-multimedia-dev qt6-webengine-dev qtkeychain-qt6-dev libgl-dev
  libsqlite3-dev libsqlitecpp-dev libxml2-dev nlohmann-json3-dev libicu-dev zlib1g-dev libssl-dev
  libspeex-dev libspeexdsp-dev libcpp-httplib-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # scripts/checks.sh holds every C and C++ file to the one format (.clang-format)
  clang-format
  # fontconfig: the kit reads the font configuration ahead, while the Qt application is made
  libfontconfig-dev
  # libxcb: the desktop window talks to the X server directly to send a scroll's move at once
  libxcb1-dev
  # the X server's test extension: the row drag bench moves the mouse as a hand does
  libxcb-xtest0-dev
  fonts-wqy-microhei espeak-ng
  # a virtual X display: the tests labelled "window" run once more in a real window (xvfb-run)
  xvfb xauth
  # and a session bus for it (dbus-run-session), as a desktop has
  dbus-bin dbus-daemon
  # the burst walk reads the app's databases (sqlite3)
  sqlite3
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
