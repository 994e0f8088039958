# Sourced by the benches that play the phrase host's phrase (from the checkout's root, with
# $build set): builds bench/peers/PhraseHost.cpp into $build/bench/phrase_host when it is missing
# or older than its source, and defines per_sample <name> <host arguments...>.
host=$build/bench/phrase_host
mkdir -p "$(dirname "$host")"
if [[ ! -x $host || bench/peers/PhraseHost.cpp -nt $host || bench/peers/Phrase.h -nt $host ]]; then
    # shellcheck disable=SC2046
    c++ -std=c++17 -O2 -o "$host" bench/peers/PhraseHost.cpp -I/usr/share/dpf/distrho/src \
        $(pkg-config --cflags --libs lilv-0) -ldl
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# Instructions counted inside the render loop, per host sample of the 480 000 in the phrase.
per_sample() {
    local name=$1
    shift
    if ! valgrind --tool=callgrind --collect-atstart=no '--toggle-collect=*renderPhrase*' '--toggle-collect=*uncounted*' \
        --callgrind-out-file="$out/$name.cg" "$host" "$@" > "$out/$name.log" 2>&1; then
        echo "$name failed:" >&2
        tail -n 5 "$out/$name.log" >&2
        return 1
    fi
    grep -q '^rms 0\.000000$' "$out/$name.log" && echo "warning: $name rendered silence" >&2
    awk '/^(summary|totals):/ { printf "%.1f\n", $2 / 480000; exit }' "$out/$name.cg"
}
