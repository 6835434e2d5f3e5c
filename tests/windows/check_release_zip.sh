#!/usr/bin/env bash
# check_release_zip.sh BUILD WORK: the Windows release archive is made (cpack), holds the three
# programs, the README and the licences, and runs from where it is unpacked: each program's
# --version, then a short catalogue with the unpacked certifier.exe against the simulated runtime.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 work=$2
fail() { echo "check_release_zip: $*" >&2; exit 1; }
rm -rf "$work" && mkdir -p "$work"
(cd "$build" && cpack --config CPackConfig.cmake -B "$work/package" >/dev/null) || fail "cpack failed"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
zip=$work/package/velmor-sdk-tools-$version-windows-x86_64.zip
[ -f "$zip" ] || fail "no $zip"
unzip -q "$zip" -d "$work/unpacked" || fail "cannot unpack $zip"
top=$work/unpacked/velmor-sdk-tools-$version-windows-x86_64
for file in certifier.exe knobshell.exe capture-report.exe README.md COPYRIGHT.txt; do
  [ -f "$top/$file" ] || fail "the archive has no $file"
done
grep -qi "rapidjson" "$top/COPYRIGHT.txt" && grep -qi "tclap" "$top/COPYRIGHT.txt" &&
  grep -qi "GCC RUNTIME LIBRARY EXCEPTION" "$top/COPYRIGHT.txt" || fail "COPYRIGHT.txt lacks a linked library's licence"

prefix=$work/prefix
"$here/../../scripts/wine-run" --init "$prefix"
for program in certifier knobshell capture-report; do
  shown=$("$here/../../scripts/wine-run" "$prefix" "$top/$program.exe" --version 2>&1 | tr -d '\r')
  echo "$shown"
  grep -q "$version" <<<"$shown" || fail "$program.exe --version did not give $version"
done
"$here/../../scripts/wine-run" --stop "$prefix"
rm -rf "$prefix"

output=$work/catalogue.txt
VLM_WINDOWS_CERTIFIER=$top/certifier.exe "$here/../../scripts/windows-catalogue" "$build" "$prefix" \
  --test TestSdkVersion --test TestVelmorDLLIncludes >"$output" 2>&1
status=$?
tr -d '\r' <"$output"
[ "$status" -eq 0 ] || fail "the unpacked certifier.exe ended with status $status"
for test in TestSdkVersion TestVelmorDLLIncludes; do
  tr -d '\r' <"$output" | grep -qx "$test: Passed" || fail "$test did not pass"
done
