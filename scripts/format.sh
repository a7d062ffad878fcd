#!/usr/bin/env bash
# Formats our C, C++, CUDA and OpenCL sources in place with clang-format and the .clang-format files
# (the root one; lib/ofx and tests/ofx have their own). Only files git tracks are touched.
# Usage: scripts/format.sh           format them
#        scripts/format.sh --check   list the files that formatting would change; exit 1 if any
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
clang_format="${CLANG_FORMAT:-clang-format}"

# The OpenCL entry points are a table generated from the Khronos declarations and kept as written
# there, so that it can be compared with them line by line.
mapfile -t files < <(git ls-files -- src lib host tests bench fuzz |
  grep -E '\.(h|hpp|c|cpp|cu|cl)$' |
  grep -v -x 'lib/opencl-loader/src/OpenCLEntryPoints.c')

if [ "${1:-}" = "--check" ]; then
  changed=0
  for f in "${files[@]}"; do
    if ! "$clang_format" --style=file "$f" | cmp -s - "$f"; then
      echo "$f"
      changed=1
    fi
  done
  exit "$changed"
fi
printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$clang_format" --style=file -i
echo "formatted ${#files[@]} files"
