#!/usr/bin/env bash
# check_faults.sh BUILD WORK: certifier.exe against a misbehaving vlm-sample-app.exe under Wine,
# one case per Windows facility Certifier relies on: a crash is reported with the process's exit
# code (GetExitCodeProcess), and a close the application ignores (WM_CLOSE to its window) ends in
# the forced quit (TerminateProcess).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 work=$2
failures=0

# case NAME FAULTS EXPECTED-LINE CERTIFIER-ARGUMENTS...
case_() {
  local name=$1 faults=$2 expected=$3
  shift 3
  local output=$work/$name.txt
  rm -rf "$work/$name-prefix"
  VLM_SAMPLE_APP_FAULTS=$faults "$here/../../scripts/windows-catalogue" "$build" "$work/$name-prefix" "$@" \
    >"$output" 2>&1
  tr -d '\r' <"$output" >"$output.lf" && mv "$output.lf" "$output"
  if grep -qxF "$expected" "$output"; then
    echo "ok: $name"
  else
    echo "check_faults: $name: no line \"$expected\" in:" >&2
    cat "$output" >&2
    failures=$((failures + 1))
  fi
}

mkdir -p "$work"
# abort() ends a Windows program with exit code 3 (on Linux: killed by SIGABRT, 134).
case_ CrashAfter crash-after=8000 "ERROR: Application crashed with exit code 3" \
  --test TestVelmorDLLIncludes --test TestSubmitFramesWhenVisible
case_ IgnoredClose ignore-sigterm "ERROR: Could not quit application gracefully in 30 seconds, force quitting" \
  --test TestVelmorDLLIncludes
[ "$failures" -eq 0 ]
