#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Varnik
# need. Quick when everything is there already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  qt6-base-dev qt6-svg-dev libgl-dev
  libgrpc++-dev protobuf-compiler-grpc libprotobuf-dev protobuf-compiler
  libsqlite3-dev libsodium-dev nlohmann-json3-dev libgtest-dev libgmock-dev
  libcli11-dev libsystemd-dev systemd dpkg-dev appstream
  libx11-dev xvfb xauth imagemagick fonts-dejavu-core openssl python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
