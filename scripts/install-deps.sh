#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Velmar needs.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-dev clang-format
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libimath-dev python3-imath libhdf5-dev zlib1g-dev libdeflate-dev libomp-dev
  ocl-icd-opencl-dev opencl-headers pocl-opencl-icd
  libosmesa6-dev libgl-dev libopengl-dev
  libopenimageio-dev openimageio-tools
  nlohmann-json3-dev python3
  # The Windows x86-64 bundle: MinGW-w64 (posix threads), its zlib, and Wine to run the result.
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
