#!/usr/bin/env bash
# service_termination.sh PREFIX SERVICE: vlm-service.exe under Wine (in the prefix PREFIX) ends
# cleanly, its endpoints taken down and exit status 0, when its console's Ctrl+C event asks it to.
# Wine raises that event in a program when its process gets SIGINT, as a terminal's Ctrl+C does.
# Run in a network namespace of its own (the service binds the event stream's fixed port).
set -euo pipefail
prefix=${1:?usage: service_termination.sh PREFIX SERVICE}
service=${2:?usage: service_termination.sh PREFIX SERVICE}
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
output=$(mktemp)
trap 'rm -f "$output"' EXIT

# wine-run ends in an exec of Wine, so this process is the service's.
"$scripts/wine-run" "$prefix" "$service" >"$output" 2>&1 </dev/null &
pid=$!
for _ in $(seq 200); do
  grep -q "^vlm-service: ready" "$output" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if ! grep -q "^vlm-service: ready" "$output"; then
  echo "FAIL: the service did not get ready:" >&2
  cat "$output" >&2
  kill -KILL "$pid" 2>/dev/null || true
  exit 1
fi

kill -INT "$pid"
status=0
for _ in $(seq 200); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if kill -0 "$pid" 2>/dev/null; then
  echo "FAIL: the service did not end within 10 s of Ctrl+C" >&2
  kill -KILL "$pid" 2>/dev/null || true
  exit 1
fi
wait "$pid" || status=$?
tr -d '\r' <"$output" >"$output.lines" && mv -f "$output.lines" "$output"
if [ "$status" -ne 0 ] || [ "$(cat "$output")" != "$(printf 'vlm-service: ready\nvlm-service: stopped')" ]; then
  echo "FAIL: after Ctrl+C the service ended with status $status and printed:" >&2
  cat "$output" >&2
  exit 1
fi
echo "PASS: the service ended cleanly on Ctrl+C"
