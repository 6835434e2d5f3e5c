#!/usr/bin/env bash
# start_sentinel.sh PREFIX BUILD REPORT: starts a bystander in the Wine prefix PREFIX, the test
# child's sentinel (BUILD's vlm_windows_test_child.exe): a process Certifier did not launch, with a
# window that ends it when asked to close. It reports to the folder REPORT: "pid" once its window
# exists, "closed" if the window is asked to close, and, from here, "ended" with its exit status
# once it has ended, however that came (the prefix's stop ends it too). Prints the vlm-service
# switch that names it as the framework's top application. Made for scripts/windows-catalogue's
# VLM_WINDOWS_BEFORE_SERVICE.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/wine_path.sh"
prefix=${1:?usage: start_sentinel.sh PREFIX BUILD REPORT} build=${2:?} report=${3:?}
mkdir -p "$report"
rm -f "$report/pid" "$report/closed" "$report/ended"
(
  status=0
  VLM_TEST_CHILD="sentinel:$(vlm_wine_path "$report")" \
    "$here/../../scripts/wine-run" "$prefix" "$build/tests/windows/vlm_windows_test_child.exe" || status=$?
  echo "$status" >"$report/ended"
) </dev/null >/dev/null 2>&1 &
for _ in $(seq 300); do
  [ -s "$report/pid" ] && break
  [ -e "$report/ended" ] && break
  sleep 0.1
done
[ -s "$report/pid" ] || { echo "start_sentinel: the sentinel never showed its window" >&2; exit 1; }
echo "--hostile-pid=$(tr -d '\r\n' <"$report/pid")"
