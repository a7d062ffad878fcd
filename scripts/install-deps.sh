#!/usr/bin/env bash
# Installs the Debian packages Velmar needs.
# Usage: scripts/install-deps.sh [demo|all]
#   demo  what scripts/demo.sh needs: building the bundle and the command-line tool
#   all   (default) also the tests, benchmarks, fuzzing compiler and the Windows cross build
set -euo pipefail
set_name="${1:-all}"
# The bundle and the tool. dpkg-dev fetches HDF5's source package (scripts/build-hdf5.sh); Nettle
# gives the SHA-256 that HDF5 screening verdicts are remembered by.
demo=(
  build-essential cmake ninja-build pkg-config dpkg-dev
  libimath-dev libhdf5-dev zlib1g-dev libdeflate-dev nettle-dev
  ocl-icd-opencl-dev opencl-headers
  libosmesa6-dev libgl-dev libopengl-dev
  libopenimageio-dev
)
rest=(
  clang libclang-rt-dev clang-format
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  python3-imath pocl-opencl-icd openimageio-tools
  nlohmann-json3-dev python3
  # The Windows x86-64 bundle: MinGW-w64 (posix threads), its zlib, and Wine to run the result.
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64
)
case "$set_name" in
  demo) packages=("${demo[@]}") ;;
  all) packages=("${demo[@]}" "${rest[@]}") ;;
  *) echo "install-deps.sh: unknown set '$set_name' (demo or all)" >&2; exit 2 ;;
esac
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
