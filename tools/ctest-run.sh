#!/usr/bin/env bash
# Runs ctest in the current build folder with the arguments given. When tests fail, each failed
# test runs once more, alone, with its output, and then the last lines each failed test printed in
# the first run are printed again: a CI log that keeps only its last lines then shows what failed
# and how, and a failure that passes alone is told apart from one that does not. The status stays
# a failure either way.
if ctest "$@"; then
    exit 0
fi
# The rerun writes the logs anew: keep the first run's.
first=$(mktemp -d)
cp Testing/Temporary/LastTest.log Testing/Temporary/LastTestsFailed.log "$first"/ 2>/dev/null
echo "== the failed tests, once more each, alone (the run above failed whatever they do now)"
ctest --rerun-failed --output-on-failure || true
if [ -f "$first/LastTestsFailed.log" ] && [ -f "$first/LastTest.log" ]; then
    while IFS=: read -r _ name; do
        # A parameterised test's name goes on with its parameter after a blank; the log's test
        # line gives its first word.
        name=${name%% *}
        echo "== the last lines $name printed in the first run"
        awk -v name="$name" '
            $0 ~ "^[0-9]+/[0-9]+ Test: " && $3 == name { inside = 1; next }
            inside && /^<end of output>$/ { exit }
            inside { lines[n++] = $0 }
            END {
                # A sanitizer report ends in its legend: its head (what, where and the stack) is
                # what tells the fault, so it comes first.
                for (i = 0; i < n; i++)
                    if (lines[i] ~ /^==[0-9]+==ERROR: |runtime error: |^WARNING: ThreadSanitizer: /) {
                        for (j = i; j < n && j < i + 40; j++) print lines[j]
                        print "  [...]"
                        break
                    }
                for (i = (n > 15 ? n - 15 : 0); i < n; i++) print lines[i]
            }
        ' "$first/LastTest.log"
        # A fuzz target's failing input, to be run again anywhere (base64 -d > unit; target unit).
        unit=$(awk -v name="$name" '
            $0 ~ "^[0-9]+/[0-9]+ Test: " { inside = ($3 == name); next }
            inside && /^artifact_prefix=.*; Test unit written to / { sub(/.*; Test unit written to /, ""); print; exit }
        ' "$first/LastTest.log")
        if [ -n "$unit" ] && [ -f "$unit" ] && [ "$(stat -c %s "$unit")" -le 8192 ]; then
            echo "== the input $name failed on, in base64"
            base64 -w 100 "$unit"
        fi
    done < "$first/LastTestsFailed.log"
fi
rm -rf "$first"
exit 1
