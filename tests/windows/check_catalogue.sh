#!/usr/bin/env bash
# check_catalogue.sh BUILD PREFIX: the whole catalogue of certifier.exe against vlm-sample-app.exe
# under Wine (scripts/windows-catalogue, the Linux demo's arguments) passes every test and prints
# what the same run prints on Linux: the lines of passing_catalogue.txt, where "{n}" stands for a
# whole number.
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

mapfile -t printed <"$output"
mapfile -t patterns <"$expected"
for i in "${!patterns[@]}"; do
  [ "$i" -lt "${#printed[@]}" ] || fail "the output ends before line $((i + 1)): \"${patterns[$i]}\""
  line_matches "${printed[$i]}" "${patterns[$i]}" ||
    fail "line $((i + 1)) is \"${printed[$i]}\", expected \"${patterns[$i]}\""
done
[ "${#printed[@]}" -eq "${#patterns[@]}" ] ||
  fail "${#printed[@]} lines, expected ${#patterns[@]}: it goes on with \"${printed[${#patterns[@]}]}\""
echo "check_catalogue: the output is that of the run on Linux"
