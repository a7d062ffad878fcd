#!/usr/bin/env bash
# Builds the static HDF5 C library that the Windows bundle and its HDF5 screening program link, with
# MinGW-w64 for Windows x86-64, from Debian's source package of the version whose headers are
# installed (libhdf5-dev), as scripts/build-hdf5.sh does for Linux. HDF5's own CMake build is used:
# it runs its configure checks and its type-detection program (H5detect) through an emulator, here
# Wine in a prefix of its own (about two minutes). Built once per machine into a cache folder; later
# runs find it there. Prints the folder on standard output.
# Usage: scripts/build-hdf5-mingw.sh    VELMAR_HDF5_MINGW_DIR names another folder; VELMAR_JOBS the jobs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/hdf5-common.sh"
dest="${VELMAR_HDF5_MINGW_DIR:-$cache/velmar/hdf5-$upstream-mingw}"
mingw=x86_64-w64-mingw32

# The same choices as the Linux build: the C library alone, zlib for the deflate filter, no szip,
# not thread-safe (our reader serialises its calls), Debian's default API version. Static, with no
# symbol marked for export: the plug-in DLL exports only its own entry points.
options=(-DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DONLY_SHARED_LIBS=OFF -DBUILD_TESTING=OFF
  -DHDF5_BUILD_TOOLS=OFF -DHDF5_BUILD_UTILS=OFF -DHDF5_BUILD_EXAMPLES=OFF -DHDF5_BUILD_HL_LIB=OFF
  -DHDF5_BUILD_CPP_LIB=OFF -DHDF5_BUILD_FORTRAN=OFF -DHDF5_BUILD_JAVA=OFF -DHDF5_ENABLE_PARALLEL=OFF
  -DHDF5_ENABLE_THREADSAFE=OFF -DHDF5_ENABLE_Z_LIB_SUPPORT=ON -DHDF5_ENABLE_SZIP_SUPPORT=OFF
  -DHDF5_ENABLE_EMBEDDED_LIBINFO=OFF -DHDF5_NO_PACKAGES=ON -DDEFAULT_API_VERSION=v18
  -DCMAKE_BUILD_TYPE=Release)
stamp="hdf5 $debian_version $mingw ${options[*]}"
hdf5_use_cached_build "$dest" "$stamp"

work="$(mktemp -d "${TMPDIR:-/tmp}/velmar-hdf5-mingw.XXXXXX")"
cleanup() {
  WINEPREFIX="$work/wineprefix" wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
echo "build-hdf5-mingw: building HDF5 $debian_version for $mingw (static) into $dest" >&2

(
  cd "$work"
  src="$(hdf5_fetch_source "$work" build-hdf5-mingw)"
  # The emulator CMake runs the Windows test programs with: Wine in this build's own prefix.
  printf '%s\n' '#!/bin/sh' "exec \"$root/scripts/wine-run.sh\" \"$work/wineprefix\" \"\$@\"" >run-windows.sh
  chmod +x run-windows.sh
  # MinGW has unistd.h but no sys/wait.h, which HDF5 includes beside it (for nothing the library
  # uses on Windows): an empty one stands in.
  mkdir -p compat/sys && : >compat/sys/wait.h
  # Configured from inside the build folder: the checks' programs write their results to the
  # working folder, which HDF5 expects to be that one.
  mkdir build && cd build
  cmake -S "../$src" -B . -G Ninja --toolchain "$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$work/run-windows.sh" -DCMAKE_INSTALL_PREFIX="$work/install" \
    -DCMAKE_C_FLAGS="-I$work/compat" -DZLIB_USE_STATIC_LIBS=ON "${options[@]}" >configure.log 2>&1 ||
    { tail -n 40 configure.log >&2; exit 1; }
  cmake --build . -j"${VELMAR_JOBS:-$(nproc)}" --target hdf5-static >make.log 2>&1 ||
    { tail -n 40 make.log >&2; exit 1; }
  cmake --install . --component headers >install.log 2>&1 &&
    cmake --install . --component libraries >>install.log 2>&1 ||
    { tail -n 40 install.log >&2; exit 1; }
)
[ -f "$work/install/lib/libhdf5.a" ] || { echo "build-hdf5-mingw: no libhdf5.a was installed" >&2; exit 1; }
echo "$stamp" >"$work/install/velmar-build.txt"
rm -rf "$dest"
mv "$work/install" "$dest"
echo "$dest"
