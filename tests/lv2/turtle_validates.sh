#!/usr/bin/env bash
# The bundle's Turtle against the installed LV2 specifications (lv2_validate, from lv2-dev): any
# error or warning fails. Each is reported as three lines: the message, then the triple's subject
# and predicate.
#   turtle_validates.sh <bundle folder>
set -u
bundle="$1"
report=$(lv2_validate "$bundle"/*.ttl 2>&1)
summary=$(grep '^Found' <<<"$report")
echo "${summary:-no summary from lv2_validate}"
found=$(awk '
    /^error:|^warning:/ { if (kind != "") print kind " " what; kind = $0; what = ""; n = 0; next }
    kind != "" { n++; if (n <= 3) what = what " " $1 }
    END { if (kind != "") print kind " " what }' <<<"$report")
if [ -n "$found" ]; then
    echo "FAIL: lv2_validate reports:"
    sort <<<"$found" | uniq -c | head -n 40
    exit 1
fi
grep -q '^Found 0 errors' <<<"$report" || { echo "FAIL: lv2_validate did not run or found errors"; echo "$report" | tail -n 20; exit 1; }
echo "PASS"
