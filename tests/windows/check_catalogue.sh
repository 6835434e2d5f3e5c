#!/usr/bin/env bash
# check_catalogue.sh BUILD PREFIX: the whole catalogue of certifier.exe against vlm-sample-app.exe
# under Wine (scripts/windows-catalogue, the Linux demo's arguments) passes: every test but the one
# that needs two display adapters, which Xvfb's one adapter skips with its own words.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
output=$(mktemp)
trap 'rm -f "$output"' EXIT
rm -rf "$2"
"$here/../../scripts/windows-catalogue" "$1" "$2" >"$output" 2>&1
status=$?
tr -d '\r' <"$output" >"$output.lf" && mv "$output.lf" "$output"
cat "$output"
fail() { echo "check_catalogue: $*" >&2; exit 1; }
[ "$status" -eq 0 ] || fail "certifier.exe ended with status $status"
for test in TestSdkVersion TestVelmorDLLIncludes TestLaunchIntoVR TestSubmitFramesWhenVisible \
            TestSubmitFramesWhenNotVisible TestResponseToRecenterRequest TestAppShouldQuit \
            TestResponseToIadChanges TestPropertyAccess ErrorCaptureMode TestResponseToDisplayLost; do
  grep -qx "$test: Passed" "$output" || fail "$test did not pass"
done
grep -qx "This test can only be run on machines with at least two display adapters. Please plug in the Naviro into a different display adapter in which the monitor is not plugged into." "$output" ||
  fail "TestMismatchedAdapters was not skipped for the one adapter"
[ "$(grep -c ': Passed$' "$output")" -eq 11 ] || fail "not eleven passes"
