#!/usr/bin/env bash
# Installs every Debian package that the build, the program and the tests need.
# A no-op when all of them are present.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ninja-build git ca-certificates mold
  qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite libqt5svg5-dev libqt5svg5
  qtwebengine5-dev qttools5-dev qttools5-dev-tools
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  libpulse-dev libcurl4-openssl-dev qtkeychain-qt5-dev
  pulseaudio pulseaudio-utils ffmpeg sox lame curl
  python3 python3-fonttools fonts-dejavu-core openssl passwd util-linux coreutils clang-format
  xvfb xauth x11-apps x11-utils xdotool dbus at-spi2-core python3-pyatspi desktop-file-utils
  # Not needed by the program: with it the machine lists a wide family (DejaVu Math TeX Gyre) first,
  # as many desktops do, and the widget tests show that they draw in the program's fonts anyway.
  fonts-dejavu-extra
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
