#!/usr/bin/env bash
# How much processor Certifier takes while a test waits: runs TestPropertyAccess (a 30 s watch of
# the application) against the simulated runtime and reads Certifier's user + system time from
# /proc when the watch begins and when it ends. Prints the time and its share of one core.
#
#   bench/certifier/waiting_cpu.sh [BUILD_DIR [CERTIFIER OPTION...]]
#
# BUILD_DIR defaults to build/default (built beforehand); the options are added to Certifier's, so
# two runs compare them, for example `waiting_cpu.sh build/default --capture_dir /tmp/captures`.
set -euo pipefail
VLM_ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$VLM_ROOT/build/default}" && pwd)
if [ -z "${VLM_BENCH_IN_NETNS:-}" ] && [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null; then
  export VLM_BENCH_IN_NETNS=1
  exec "$VLM_ROOT/scripts/netns-run" "$0" "$BUILD" "${@:2}"
fi

RUN=$(mktemp -d "${TMPDIR:-/tmp}/vlm-bench-XXXXXX")
trap '"$VLM_ROOT/scripts/sim-runtime" stop "$RUN" >/dev/null || true; rm -rf "$RUN"' EXIT
"$VLM_ROOT/scripts/sim-runtime" start "$RUN" "$BUILD/sim/installed" "$BUILD/sim/service/vlm-service" --breaker-box=3
eval "$("$VLM_ROOT/scripts/sim-runtime" env "$BUILD/sim/installed" two)"
export VLM_COM_DIR="$RUN/com"

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }  # utime + stime of the process

cd "$RUN"
"$BUILD/certifier/certifier" --path "$BUILD/sim/app/vlm-sample-app" --use_breaker --load_time_ms 0 \
  --test TestPropertyAccess "${@:2}" >"$RUN/out" 2>&1 &
pid=$!
until grep -q "Listening for property access violations" "$RUN/out" 2>/dev/null; do
  kill -0 "$pid" 2>/dev/null || { cat "$RUN/out"; exit 1; }
  sleep 0.05
done
start_ticks=$(cpu_ticks "$pid")
thread_ticks() { for t in /proc/"$pid"/task/*; do echo "$(basename "$t") $(awk '{print $14 + $15}' "$t/stat")"; done; }
thread_ticks >"$RUN/threads.start"
start_ns=$(date +%s%N)
until grep -q "INFO: Cleaning up" "$RUN/out" 2>/dev/null; do
  kill -0 "$pid" 2>/dev/null || { cat "$RUN/out"; exit 1; }
  end_ticks=$(cpu_ticks "$pid")
  end_ns=$(date +%s%N)
  thread_ticks >"$RUN/threads.end" 2>/dev/null || true
  sleep 0.02
done
wait "$pid" || true
# Each thread's share, for finding what still runs while nothing is asked of it.
join "$RUN/threads.start" "$RUN/threads.end" | awk -v hz="$ticks" -v main="$pid" '$3 > $2 { printf "  thread %s: %.2f s\n", ($1 == main ? $1 " (main)" : $1), ($3 - $2) / hz }'
awk -v t=$((end_ticks - start_ticks)) -v hz="$ticks" -v ns=$((end_ns - start_ns)) 'BEGIN {
  cpu = t / hz; wall = ns / 1e9;
  printf "Certifier while TestPropertyAccess waits: %.2f s of processor in %.1f s (%.2f %% of a core)\n", cpu, wall, 100 * cpu / wall }'
