#!/usr/bin/env bash
# Renders every fixed run and all 128 factory phrases with two bench binaries (SELVANE_RENDER_DIR,
# bench/BenchSupport.h) and measures how far the new renders lie from the old ones
# (selvane_render_diff): for a change meant to move samples only below hearing. Prints the output
# hashes that moved too.
#
#   bash bench/render-diff.sh <old selvane_bench> <new selvane_bench> [folder, default /tmp/selvane-renders] [diff tool]
set -euo pipefail

old=$1 new=$2
folder=${3:-/tmp/selvane-renders}
diff_tool=${4:-$(dirname "$new")/../selvane_render_diff}
[[ -x $diff_tool ]] || diff_tool=$(dirname "$new")/selvane_render_diff
filter='FixedRun|factoryProgramPhrase/'

render() { # binary, name
    rm -rf "${folder:?}/$2" && mkdir -p "$folder/$2"
    SELVANE_RENDER_DIR=$folder/$2 "$1" --benchmark_filter="$filter" --benchmark_format=json > "$folder/$2.json"
    # name and hash of every run that reports one
    awk -F'"' '/"name":/ { name = $4 } /"output_hash":/ { split ($0, v, ": "); sub (",", "", v[2]); printf "%s %.0f\n", name, v[2] }' \
        "$folder/$2.json" | sort > "$folder/$2.hashes"
}
render "$old" old
render "$new" new
echo "output hashes that moved (old, new):"
join "$folder/old.hashes" "$folder/new.hashes" | awk '$2 != $3 { print "  " $0; moved++ } END { printf "%d of %d moved\n\n", moved, NR }'
"$diff_tool" "$folder/old" "$folder/new"
