#!/usr/bin/env bash
# Times CI on two cores: a cold run on a fresh clone with an empty compiler
# cache, then a second fresh clone in another folder with the cache warm.
# Prints wall times, the build's CPU time by kind of target, and the cache's
# hit rate of the second run. Usage: bench/build/ci_two_cores.sh [CORES] (default 0,1)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
cores=${1:-0,1}
work=$(mktemp -d /tmp/quimo-ci-bench.XXXXXX)
export CCACHE_DIR=$work/ccache
trap 'echo "left in $work"' EXIT

run() {
  local clone=$1
  git clone -q "$source_dir" "$clone"
  local start=$(date +%s)
  # A failing test still leaves a build worth timing: report it, go on.
  local status=0
  (cd "$clone" && taskset -c "$cores" env QUIMO_JOBS=2 CI=true bash .ci/run > "$clone.log" 2>&1) || status=$?
  local end=$(date +%s)
  echo "$(basename "$clone"): $((end - start)) s wall, exit status $status, $(grep -E '^[0-9]+% tests passed' "$clone.log" || echo 'no test summary')"
  python3 "$source_dir/bench/build/ninja_kinds.py" "$clone/build"
}

ccache -z > /dev/null
run "$work/first"
ccache -z > /dev/null
run "$work/second"
ccache -s | grep -Ei 'hits|misses|uncacheable'
