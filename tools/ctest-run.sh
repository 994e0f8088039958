#!/usr/bin/env bash
# Runs ctest in the current build folder with the arguments given. When tests fail, each failed
# test runs once more, alone, with its output: a CI log that keeps only its last lines then shows
# what failed and how, and a failure that passes alone is told apart from one that does not.
# The status stays a failure either way.
if ctest "$@"; then
    exit 0
fi
echo "== the failed tests, once more each, alone (the run above failed whatever they do now)"
ctest --rerun-failed --output-on-failure || true
exit 1
