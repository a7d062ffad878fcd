#!/usr/bin/env bash
# Many short Windows processes under Wine at once, each bounded in time, each rendering UV Rewrap in
# two bands whose render thread budget (eight) gives every band helper threads, all on the same two
# CPUs. A helper thread left alive by a render can hang or crash the process when the plug-in is
# unloaded or the process exits (the plug-in's detach meets a runtime lock held by a thread Windows
# already ended). Every run must exit 0 within the limit and leave its expected file.
# Usage: RewrapExitStress.sh WINE_RUN PREFIX WORKDIR RUNS PARALLEL LIMIT_SECONDS EXPECTED_FILE|- PROGRAM [ARGS...]
# Each run works in its own folder (its current directory), where EXPECTED_FILE must appear.
set -uo pipefail
wine_run="$1" prefix="$2" work="$3" runs="$4" parallel="$5" limit="$6" expected="$7"
shift 7

# The first two CPUs this process may use (one when there is only one): two bands on the Windows tool.
cpus=""
IFS=, read -ra ranges <<<"$(awk '/^Cpus_allowed_list/ {print $2}' /proc/self/status)"
for range in "${ranges[@]}"; do
  for ((c = ${range%-*}; c <= ${range#*-}; ++c)); do
    cpus="${cpus:+$cpus,}$c"
    [[ "$cpus" == *,* ]] && break 2
  done
done

rm -rf "$work" && mkdir -p "$work" || exit 1

one_run() {
  local dir="$work/run$1"
  shift
  mkdir -p "$dir" && cd "$dir" || return 0
  OMP_NUM_THREADS=8 VELMAR_WINE_TIMEOUT="$limit" taskset -c "$cpus" "$wine_run" "$prefix" "$@" >out.txt 2>&1
  local rc=$? verdict=ok
  if ((rc == 124 || rc == 137)); then
    verdict=hang
  elif ((rc != 0)); then
    verdict="exit-$rc"
  elif [[ "$expected" != - && ! -s "$expected" ]]; then
    verdict=missing-file
  fi
  if [[ "$verdict" == ok ]]; then
    cd "$work" && rm -rf "$dir"
  else
    echo "$verdict" >verdict
  fi
  return 0
}
export -f one_run
export wine_run prefix work limit expected cpus

start=$SECONDS
seq 1 "$runs" | xargs -P "$parallel" -I{} bash -c 'one_run "$@"' _ {} "$@"
failed=$(find "$work" -name verdict | wc -l)
echo "$runs runs of $(basename "$1") on CPUs $cpus, $parallel at a time, in $((SECONDS - start)) s: $failed failed"
if ((failed > 0)); then
  find "$work" -name verdict -exec cat {} + | sort | uniq -c
  first=$(find "$work" -name verdict | head -1)
  echo "--- $(dirname "$first")/out.txt:" && tail -5 "$(dirname "$first")/out.txt"
  exit 1
fi
exit 0
