#!/usr/bin/env bash
# serial_cable.sh [--ports A,B] PREFIX COMMAND...: runs COMMAND (a Windows suite under Wine, in
# the prefix PREFIX) with the prefix's COMA and COMB (COM3 and COM4 unless told) joined by a
# null-modem cable: two pseudo-terminals that socat links, which Wine's device folder maps the
# ports to. The cable goes with the command.
set -euo pipefail
usage='usage: serial_cable.sh [--ports A,B] PREFIX COMMAND...'
first=3 second=4
if [ "${1:-}" = --ports ]; then
  IFS=, read -r first second <<<"${2:?$usage}"
  shift 2
fi
prefix=${1:?$usage}
shift
cable_dir=$(mktemp -d "${TMPDIR:-/tmp}/vlm-cable-XXXXXX")
socat "pty,link=$cable_dir/com$first,raw,echo=0" "pty,link=$cable_dir/com$second,raw,echo=0" &
cable=$!
trap 'kill "$cable" 2>/dev/null || true; wait "$cable" 2>/dev/null || true; rm -rf "$cable_dir"' EXIT
for _ in $(seq 100); do
  [ -e "$cable_dir/com$first" ] && [ -e "$cable_dir/com$second" ] && break
  sleep 0.05
done
mkdir -p "$prefix/dosdevices"
for port in "$first" "$second"; do
  ln -sfn "$cable_dir/com$port" "$prefix/dosdevices/com$port"
done
"$@"
