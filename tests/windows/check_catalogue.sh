#!/usr/bin/env bash
# check_catalogue.sh BUILD PREFIX: the whole catalogue of certifier.exe against vlm-sample-app.exe
# under Wine (scripts/windows-catalogue, the Linux demo's arguments) passes every test and prints
# what the same run prints on Linux: the lines of passing_catalogue.txt, where "{n}" stands for a
# whole number. The dismissal of the health-and-safety screen (the main thread's) may come before or
# after what the event thread prints meanwhile: it is compared by the test it belongs to, apart
# from the order of the other lines.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
expected=$here/../certifier_e2e/whole_catalogue/passing_catalogue.txt
output=$(mktemp)
trap 'rm -f "$output"' EXIT
rm -rf "$2"
"$here/../../scripts/windows-catalogue" "$1" "$2" >"$output" 2>&1
status=$?
# Windows ends lines with \r\n; the script's own "==>" line is not Certifier's.
tr -d '\r' <"$output" | grep -v '^==> ' >"$output.lf" && mv "$output.lf" "$output"
cat "$output"
fail() { echo "check_catalogue: $*" >&2; exit 1; }
[ "$status" -eq 0 ] || fail "certifier.exe ended with status $status"

# line_matches LINE PATTERN: each "{n}" of PATTERN stands for an optional minus and digits.
line_matches() {
  local line=$1 pattern=$2 literal
  while [[ $pattern == *'{n}'* ]]; do
    literal=${pattern%%'{n}'*}
    [[ $line == "$literal"* ]] || return 1
    line=${line#"$literal"}
    [[ $line =~ ^-?[0-9]+ ]] || return 1
    line=${line#"${BASH_REMATCH[0]}"}
    pattern=${pattern#*'{n}'}
  done
  [[ $line == "$pattern" ]]
}

# split_dismissals FILE ORDERED DISMISSED: the lines of FILE but the dismissals into ORDERED, and
# for each dismissal the "Starting" line of its test into DISMISSED.
split_dismissals() {
  awk -v ordered="$2" -v dismissed="$3" '
    /^Starting / { test = $0 }
    $0 == "INFO: Dismissing the health and safety warning" { print test > dismissed; next }
    { print > ordered }' "$1"
}
split_dismissals "$output" "$output.ordered" "$output.dismissed"
split_dismissals "$expected" "$output.expected" "$output.expected-dismissed"
trap 'rm -f "$output" "$output".*' EXIT
cmp -s "$output.dismissed" "$output.expected-dismissed" ||
  fail "the health-and-safety dismissals are not in the tests the Linux run has them in"

mapfile -t printed <"$output.ordered"
mapfile -t patterns <"$output.expected"
for i in "${!patterns[@]}"; do
  [ "$i" -lt "${#printed[@]}" ] || fail "the output ends before line $((i + 1)): \"${patterns[$i]}\""
  line_matches "${printed[$i]}" "${patterns[$i]}" ||
    fail "line $((i + 1)) (dismissals left out) is \"${printed[$i]}\", expected \"${patterns[$i]}\""
done
[ "${#printed[@]}" -eq "${#patterns[@]}" ] ||
  fail "${#printed[@]} lines, expected ${#patterns[@]}: it goes on with \"${printed[${#patterns[@]}]}\""
echo "check_catalogue: the output is that of the run on Linux"
