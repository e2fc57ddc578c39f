#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with.
# Idempotent: does nothing when everything is present; runs apt-get update only
# when something is missing.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build ccache pkg-config make
  qtbase5-dev qtbase5-dev-tools libqt5svg5-dev libqt5webkit5-dev qttools5-dev-tools
  libprotobuf-dev protobuf-compiler
  libhidapi-dev
  libboost-thread-dev libboost-date-time-dev
  zlib1g-dev libeigen3-dev
  libwmf-dev libemf2svg-dev gsfonts
  libx11-dev libxtst-dev libsystemd-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation fonts-dejavu-core
  xvfb xauth x11-utils xcompmgr trayer
  poppler-utils
  librsvg2-bin libxml2-utils breeze-icon-theme
  python3 xdg-utils

  qt5keychain-dev gnome-keyring dbus dbus-daemon openssl locales
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    sudo_cmd=(sudo)
  else
    echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
    exit 1
  fi
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
