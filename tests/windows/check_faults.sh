#!/usr/bin/env bash
# check_faults.sh BUILD WORK CASE: certifier.exe under Wine against a misbehaving vlm-sample-app.exe
# or vlm-service.exe, one case per Windows facility Certifier relies on; each case runs
# scripts/windows-catalogue in a prefix of its own and looks for its own lines in the output.
#   check_faults.sh --list    the case names, one per line (CMake makes a test of each)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/wine_path.sh"

# A path of this machine as Certifier prints a module's: its Wine path in lower case.
lower_windows_path() { vlm_wine_path "$1" | tr 'A-Z' 'a-z'; }

# What a case sets: the sample application's faults, the adapter of the simulated headset (empty:
# the one Wine lists), further vlm-service switches, commands run before the service starts and
# after Certifier ends (see scripts/windows-catalogue), Certifier's arguments, the lines that must
# be there (whole lines, standard output and error together), the texts that must not, and a
# check of its own.
define_case() {
  faults='' headset_luid=1:0 service_switches='' before_service='' after_certifier='' arguments=() expected=()
  absent=()
  own_check=true
  case $1 in
    # abort() ends a Windows program with exit code 3 (GetExitCodeProcess; on Linux: SIGABRT, 134).
    CrashAfter)
      faults=crash-after=8000
      arguments=(--test TestVelmorDLLIncludes --test TestSubmitFramesWhenVisible)
      expected=("ERROR: Application crashed with exit code 3" "TestSubmitFramesWhenVisible: Failed")
      ;;
    # A close the application ignores (WM_CLOSE to its window) ends in the forced end (TerminateProcess).
    IgnoredClose)
      faults=ignore-sigterm
      arguments=(--test TestVelmorDLLIncludes)
      expected=("ERROR: Could not quit application gracefully in 30 seconds, force quitting")
      ;;
    # The monitor and the headset on the one adapter DXGI lists: the test is not run.
    OneAdapter)
      headset_luid=''
      arguments=(--test TestMismatchedAdapters --test TestLaunchIntoVR)
      expected=("This test can only be run on machines with at least two display adapters. Please plug in the Naviro into a different display adapter in which the monitor is not plugged into."
                "Summary:" "TestLaunchIntoVR: Passed")
      absent=("TestMismatchedAdapters: ")
      ;;
    # The breaker box (over the COM port cable) takes the display away and gives it back; the
    # application then submits nothing.
    NoFramesAfterDisplayLost)
      faults=no-frames-after-display-lost
      arguments=(--test TestResponseToDisplayLost)
      expected=("INFO: HDMI cable unplugged recorded." "INFO: HDMI cable attached and ready to use."
                "INFO: Number of frames submitted after recovering from display lost 0"
                "ERROR: The application did not submit frames after recovering from display lost"
                "TestResponseToDisplayLost: Failed")
      ;;
    # The application loads a runtime library of its own folder, not the installed one: the
    # process's module list (K32EnumProcessModules) shows it.
    LocalRuntimeCopy)
      faults=local-runtime-copy
      arguments=(--test TestVelmorDLLIncludes)
      expected=("ERROR: The application is not using Velmor Runtime DLLs."
                "It should load it from $(lower_windows_path "$build/sim/installed/Velmor/Support/velmor-runtime/LibVLMRT64_1.dll")"
                "TestVelmorDLLIncludes: Failed")
      ;;
    # The framework names a process id that is no process: no session is accepted, and nothing
    # is opened or closed by that id.
    HostilePid)
      service_switches=--hostile-pid=-1
      arguments=(--test TestSdkVersion)
      expected=("ERROR: Failed to create a session" "TestSdkVersion: Failed")
      absent=("OpenProcess failure")
      ;;
    # The framework names a process Certifier did not launch, one with a window: its session is
    # the one watched, but that process is neither asked to close nor terminated.
    HostileForeignPid)
      before_service="\"$here/start_sentinel.sh\" \"\$1\" \"\$2\" \"$work/$1-sentinel\""
      # Still running once Certifier has ended: it was not terminated.
      after_certifier="[ -e \"$work/$1-sentinel/ended\" ] || touch \"$work/$1-sentinel/running-after-run\""
      arguments=(--test TestSdkVersion)
      expected=("Summary:")
      own_check=sentinel_left_alone
      ;;
    # A framework that takes every request and never answers: each request gives up after its
    # limit, and the run ends with its verdict.
    HungFramework)
      service_switches=--hung-framework
      arguments=(--test TestSdkVersion)
      expected=("ERROR: Response from HUB was not received before timeout (30 seconds)"
                "ERROR: Failed to launch the app" "TestSdkVersion: Failed")
      ;;
    *) return 1 ;;
  esac
}

# The bystander of start_sentinel.sh was never asked to close and still ran when Certifier ended.
sentinel_left_alone() {
  local report=$work/$name-sentinel
  [ -s "$report/pid" ] || { echo "check_faults: $name: the sentinel never ran" >&2; return 1; }
  [ ! -e "$report/closed" ] || { echo "check_faults: $name: the sentinel was asked to close" >&2; return 1; }
  [ -e "$report/running-after-run" ] ||
    { echo "check_faults: $name: the sentinel ended during the run ($(cat "$report/ended"))" >&2; return 1; }
}

if [ "${1:-}" = --list ]; then
  sed -n 's/^    \([A-Za-z]*\))$/\1/p' "$0"
  exit 0
fi
build=$(cd "${1:?usage: check_faults.sh BUILD WORK CASE}" && pwd) work=${2:?usage: check_faults.sh BUILD WORK CASE}
name=${3:?usage: check_faults.sh BUILD WORK CASE}
mkdir -p "$work" && work=$(cd "$work" && pwd)
define_case "$name" || { echo "check_faults: no case $name" >&2; exit 2; }

output=$work/$name.txt
rm -rf "$work/$name-prefix" "$work/$name-sentinel"
VLM_SAMPLE_APP_FAULTS=$faults VLM_WINDOWS_HEADSET_LUID=$headset_luid VLM_WINDOWS_SERVICE_SWITCHES=$service_switches \
  VLM_WINDOWS_BEFORE_SERVICE=$before_service VLM_WINDOWS_AFTER_CERTIFIER=$after_certifier \
  "$here/../../scripts/windows-catalogue" "$build" "$work/$name-prefix" "${arguments[@]}" >"$output" 2>&1
tr -d '\r' <"$output" >"$output.lf" && mv "$output.lf" "$output"
cat "$output"
failures=0
for line in "${expected[@]}"; do
  grep -qxF "$line" "$output" || { echo "check_faults: $name: no line \"$line\"" >&2; failures=$((failures + 1)); }
done
for text in "${absent[@]}"; do
  ! grep -qF "$text" "$output" || { echo "check_faults: $name: unexpected \"$text\"" >&2; failures=$((failures + 1)); }
done
"$own_check" || failures=$((failures + 1))
[ "$failures" -eq 0 ] && echo "check_faults: $name passed"
