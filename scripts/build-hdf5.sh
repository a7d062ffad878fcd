#!/usr/bin/env bash
# Builds the static, position-independent HDF5 C library that the plug-in and the HDF5 screening
# program link (Debian's libhdf5.a is not position-independent, so it cannot go into a shared object),
# from Debian's source package of the version whose headers are installed (libhdf5-dev). Built once per
# machine into a cache folder; later runs find it there. Prints the folder on standard output.
# The `asan` variant is the same library built with AddressSanitizer for the screening program alone,
# so that a damaged file that makes the library read or write outside its memory is caught there, not
# only one that crashes it; it keeps no free lists of its own (--enable-using-memchecker), so every
# block the library uses is one the sanitizer guards.
# Usage: scripts/build-hdf5.sh [pic|asan]   VELMAR_HDF5_DIR (pic) or VELMAR_HDF5_ASAN_DIR (asan) names
#                                           another folder; VELMAR_JOBS the jobs.
set -euo pipefail
variant="${1:-pic}"
. "$(dirname "$0")/hdf5-common.sh"
case "$variant" in
  pic) dest="${VELMAR_HDF5_DIR:-$cache/velmar/hdf5-$upstream-pic}" ;;
  asan) dest="${VELMAR_HDF5_ASAN_DIR:-$cache/velmar/hdf5-$upstream-asan}" ;;
  *) echo "build-hdf5.sh: unknown variant '$variant' (pic or asan)" >&2; exit 2 ;;
esac

# Only the C library: no tools, tests, high-level, C++, Fortran or Java parts, no MPI. Zlib for the
# deflate filter; no szip (the archives we read use none). Not thread-safe: our reader calls HDF5
# under one lock, and a thread-safe build leaves thread-specific destructors behind when the plug-in
# is unloaded. The default API version is Debian's.
options=(--disable-shared --enable-static --with-pic
  --disable-fortran --disable-cxx --disable-hl --disable-java --disable-parallel
  --disable-tests --disable-tools --disable-threadsafe
  --with-zlib --without-szlib --enable-build-mode=production --with-default-api-version=v18)
cflags=""
if [ "$variant" = asan ]; then
  options+=(--enable-using-memchecker)
  cflags="-fsanitize=address -fno-omit-frame-pointer"
fi
stamp="hdf5 $debian_version ${options[*]}${cflags:+ CFLAGS=$cflags}"
hdf5_use_cached_build "$dest" "$stamp"

work="$(mktemp -d "${TMPDIR:-/tmp}/velmar-hdf5.XXXXXX")"
trap 'rm -rf "$work"' EXIT
echo "build-hdf5: building HDF5 $debian_version (static, -fPIC${cflags:+, $cflags}) into $dest" >&2
(
  cd "$work"
  src="$(hdf5_fetch_source "$work" build-hdf5)"
  mkdir build && cd build
  [ -z "$cflags" ] || export CFLAGS="$cflags"
  "../$src/configure" --prefix="$work/install" "${options[@]}" >configure.log 2>&1 ||
    { tail -n 40 configure.log >&2; exit 1; }
  # The library alone (src/), then its headers and archive.
  make -j"${VELMAR_JOBS:-$(nproc)}" -C src >make.log 2>&1 || { tail -n 40 make.log >&2; exit 1; }
  make -C src install >install.log 2>&1 || { tail -n 40 install.log >&2; exit 1; }
)
echo "$stamp" >"$work/install/velmar-build.txt"
rm -rf "$dest"
mv "$work/install" "$dest"
echo "$dest"
