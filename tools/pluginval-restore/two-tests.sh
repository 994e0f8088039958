#!/usr/bin/env bash
# pluginval's "Editor Automation" and "Plugin state restoration" alone, in random order and many
# times over: the pair that shows whether a value a host thread set beside a program change ends
# the same on the host and in the plug-in. JUCE 7.0.5's hosting, which pluginval is, queues the
# values a host thread sets, one per parameter, and hands them over in parameter order from a 60 Hz
# timer: a program set after a value can reach the plug-in before it. The program's values the
# plug-in tells inside that call become what the host shows; the older queued value, handed over
# after, is what the plug-in keeps, and the host never hears of it. control/ builds the plainest
# JUCE plug-in with programs, which fails the same check in this pair too (bench/README.md, the
# eighteenth round's section on pluginval's restore check).
#   bash tools/pluginval-restore/two-tests.sh <bundle.vst3> <seed>... [-- more pluginval options]
# Environment: PLUGINVAL (default: where ../shared/tools/build-validators builds it),
# REPEATS (12), JOBS (seeds run at once, 2: the failure needs a loaded machine, and each run
# needs its own X display).
# Prints one line a seed ("seed N ok" or "seed N FAILED: <first check that failed>") and exits
# non-zero when any seed failed. The bundle is copied to a scratch folder first, so a build
# running meanwhile cannot change it under pluginval; logs stay there.
set -euo pipefail
[ $# -ge 2 ] || { sed -n 2,17p "$0" >&2; exit 2; }
bundle=$(realpath "$1"); shift
pluginval=${PLUGINVAL:-/work/validators/build/pluginval/pluginval_artefacts/Release/pluginval}
[ -d "$bundle" ] || { echo "no bundle at $bundle" >&2; exit 2; }
[ -x "$pluginval" ] || { echo "no pluginval at $pluginval (set PLUGINVAL)" >&2; exit 2; }
seeds=(); while [ $# -gt 0 ] && [ "$1" != "--" ]; do seeds+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift

scratch=$(mktemp -d /tmp/pluginval-restore.XXXXXX)
cp -r "$bundle" "$scratch/"
copy="$scratch/$(basename "$bundle")"
# Every test of pluginval 1.0.3 but the two (its --disabled-tests file takes one name a line).
cat > "$scratch/disabled.txt" <<'LIST'
Allocations during process
Audio processing
Automatable Parameters
Automation
Background thread state
Basic bus
Disabling non-main busses
Editor
Editor stress
Enabling all buses
Fuzz parameters
Listing available buses
Non-releasing audio processing
Open editor whilst processing
Parameter thread safety
Parameters
Plugin info
Plugin programs
Plugin state
Process called with a larger than prepared block size
Restoring default layout
auval
vst3 validator
LIST

run_seed() {
    local seed=$1; shift
    local log="$scratch/seed-$seed.log" home
    home=$(mktemp -d "$scratch/home.XXXXXX")
    local rc=0
    HOME=$home timeout 1800 xvfb-run -a "$pluginval" --strictness-level 10 --validate "$copy" \
        --random-seed "$seed" --timeout-ms 600000 --disabled-tests "$scratch/disabled.txt" \
        --randomise --repeat "${REPEATS:-12}" "$@" > "$log" 2>&1 || rc=$?
    local failed
    failed=$(grep -m1 -E '^!!! Test' "$log" || true)
    if [ $rc -eq 0 ] && [ -z "$failed" ]; then
        echo "seed $seed ok"
    else
        echo "seed $seed FAILED: ${failed:-exit status $rc (see $log)}"
    fi
}

jobs=${JOBS:-2}
for seed in "${seeds[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    run_seed "$seed" "$@" >> "$scratch/results.txt" &
done
wait
sort -n -k2 "$scratch/results.txt"
echo "logs: $scratch"
! grep -q FAILED "$scratch/results.txt"
