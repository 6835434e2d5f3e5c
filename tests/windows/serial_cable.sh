#!/usr/bin/env bash
# serial_cable.sh PREFIX COMMAND...: runs COMMAND (a Windows suite under Wine, in the prefix
# PREFIX) with the prefix's COM3 and COM4 joined by a null-modem cable: two pseudo-terminals that
# socat links, which Wine's device folder maps the ports to. The cable goes with the command.
set -euo pipefail
prefix=${1:?usage: serial_cable.sh PREFIX COMMAND...}
shift
cable_dir=$(mktemp -d "${TMPDIR:-/tmp}/vlm-cable-XXXXXX")
socat "pty,link=$cable_dir/com3,raw,echo=0" "pty,link=$cable_dir/com4,raw,echo=0" &
cable=$!
trap 'kill "$cable" 2>/dev/null || true; wait "$cable" 2>/dev/null || true; rm -rf "$cable_dir"' EXIT
for _ in $(seq 100); do
  [ -e "$cable_dir/com3" ] && [ -e "$cable_dir/com4" ] && break
  sleep 0.05
done
mkdir -p "$prefix/dosdevices"
ln -sfn "$cable_dir/com3" "$prefix/dosdevices/com3"
ln -sfn "$cable_dir/com4" "$prefix/dosdevices/com4"
"$@"
