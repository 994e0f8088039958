#!/usr/bin/env bash
# The bundle's Turtle against the installed LV2 specifications (lv2_validate, from lv2-dev): no
# error but the one kind JUCE's client writes on purpose, the stepped and on/off marks of
# parameters (lv2:portProperty, declared for ports only), which hosts read to show menus and
# switches. Each error is reported as three lines: the error, then the triple's subject and predicate.
#   turtle_validates.sh <bundle folder>
set -u
bundle="$1"
report=$(lv2_validate "$bundle"/*.ttl 2>&1)
summary=$(grep '^Found' <<<"$report")
echo "${summary:-no summary from lv2_validate}"
unexpected=$(awk '
    /^error:|^warning:/ { if (kind != "") print kind " " what; kind = $0; what = ""; n = 0; next }
    kind != "" { n++; if (n <= 3) what = what " " $1 }
    END { if (kind != "") print kind " " what }' <<<"$report" |
    grep -v '^error: Subject not in domain <http://lv2plug.in/ns/lv2core#Port> .*lv2core#portProperty')
if [ -n "$unexpected" ]; then
    echo "FAIL: lv2_validate reports:"
    sort <<<"$unexpected" | uniq -c | head -n 40
    exit 1
fi
grep -q '^Found' <<<"$report" || { echo "FAIL: lv2_validate did not run"; echo "$report" | head; exit 1; }
echo "PASS"
