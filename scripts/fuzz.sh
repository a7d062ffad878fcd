#!/usr/bin/env bash
# Builds the readers' libFuzzer targets with clang and runs each for a bounded time on its seed corpus.
# Usage: scripts/fuzz.sh [seconds-per-target]   (default 30)
#        scripts/fuzz.sh --runs N                 (N inputs per target from a fixed seed: repeatable,
#                                                  as the test command runs it)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMAR_FUZZ_BUILD_DIR:-$root/build-fuzz}"
if [ "${1:-}" = "--runs" ]; then
  limit=(-runs="${2:?--runs needs a count}" -seed=1)
  what="${2} inputs"
else
  limit=(-max_total_time="${1:-30}")
  what="${1:-30}s"
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVELMAR_FUZZ=ON >/dev/null
cmake --build "$build" -j"${VELMAR_JOBS:-$(nproc)}"
status=0
for fuzzer in "$build"/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name="$(basename "$fuzzer")"; name="${name#fuzz_}"
  corpus="$root/fuzz/corpus/$name"
  work="$build/corpus-$name"; mkdir -p "$work"
  echo "== fuzzing $name for $what"
  if ! "$fuzzer" "${limit[@]}" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
       "$work" "$corpus" > "$build/fuzz-$name.log" 2>&1; then
    echo "fuzzer $name found a problem:"; tail -n 60 "$build/fuzz-$name.log"; status=1
  else
    grep -E 'stat::number_of_executed_units|Done' "$build/fuzz-$name.log" | tail -n 2 || true
  fi
done
exit $status
