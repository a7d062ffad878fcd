#!/usr/bin/env bash
# The main job: set up the machine, build the plug-in bundle and our host's command-line tool (nothing
# else), and render the demo shot through the plug-in: Wireframe of data/demo_shot.fbx over the plates
# an independent renderer made of the same scene, at the plates' scene frames, into out/demo/.
# Any velmar render option can follow and overrides the demo's (e.g. --frames 1,100 --name v_####.exr).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMAR_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh" demo
hdf5="$("$root/scripts/build-hdf5.sh")"
hdf5_asan="$("$root/scripts/build-hdf5.sh" asan)" # the screening program's
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMAR_TESTS=OFF -DVELMAR_BENCH=OFF -DVELMAR_HDF5_DIR="$hdf5" -DVELMAR_HDF5_ASAN_DIR="$hdf5_asan"
cmake --build "$build" -j"${VELMAR_JOBS:-$(nproc)}" --target Velmar velmar
mkdir -p "$root/out/demo"
# The plates are numbered by scene frame (plate_0025 shows scene frame 25), so the frame offset is 0.
# The plug-in logs every render in detail; that goes to a file, the terminal shows one line per frame.
"$build/host/tool/velmar" render --bundle "$build/Velmar.ofx.bundle" \
  --scene "$root/data/demo_shot.fbx" --source "$root/data/demo_shot/plate_####.png" \
  --frames 1,13,25,50,75,100 --set frameOffset=0 \
  --out "$root/out/demo" --log "$root/out/demo/velmar.log" "$@"
