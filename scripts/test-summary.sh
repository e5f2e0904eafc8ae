#!/usr/bin/env bash
# Sums up CTest's JUnit reports in three lines: how many tests ran in each build (and the
# extra text), why the skipped ones were skipped (the first line of each GTEST_SKIP message,
# counted once per reason and build), and last, alone, "Summary: N passed, N failed, N skipped".
# Usage: scripts/test-summary.sh LABEL=JUNIT_FILE... [-- EXTRA_TEXT]
set -euo pipefail
extra=""
parts=()
total=0 passed=0 failed=0 skipped=0
reasons=()
while [ "$#" -gt 0 ]; do
  if [ "$1" = "--" ]; then shift; extra="$*"; break; fi
  label="${1%%=*}" file="${1#*=}"
  shift
  [ -f "$file" ] || { parts+=("$label: no report"); continue; }
  # One record per test case: its status, then the first line after "Skipped" in its output.
  read -r t p f s < <(awk '
    /<testcase / { t++; st = $0; sub(/.*status="/, "", st); sub(/".*/, "", st)
                   if (st == "run") p++; else if (st == "notrun") s++; else f++ }
    END { printf "%d %d %d %d\n", t, p, f, s }' "$file")
  total=$((total + t)) passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
  parts+=("$label $t")
  while IFS= read -r line; do
    [ -n "$line" ] && reasons+=("$line")
  done < <(awk -v label="$label" '
    /<testcase / { skip = ($0 ~ /status="notrun"/) }
    skip && /: Skipped$/ { getline; print label ": " $0; skip = 0 }' "$file" |
    sed -e 's/&quot;/"/g' -e "s/&apos;/'/g" -e 's/&lt;/</g' -e 's/&gt;/>/g' -e 's/&amp;/\&/g' |
    sort | uniq -c | sed 's/^ *\([0-9]*\) /\1 × /')
done
ran="Ran: $total tests ($(IFS=,; echo "${parts[*]}" | sed 's/,/, /g'))"
[ -n "$extra" ] && ran+="; $extra"
echo "$ran"
if [ "${#reasons[@]}" -gt 0 ]; then
  echo "Skipped: $(printf '%s; ' "${reasons[@]}" | sed 's/; $//')"
fi
echo "Summary: $passed passed, $failed failed, $skipped skipped"
