#!/usr/bin/env bash
# The install rules and the Debian package, checked where hosts and desktops look:
#  1. `cmake --install` into a scratch root under /usr: the VST3 bundle in lib/vst3, the CLAP in
#     lib/clap, the LV2 bundle in lib/lv2, the program in bin, the desktop entry and the icon under share;
#  2. the per-user component, run with a HOME other than the configuring user's: the plug-ins in
#     ~/.vst3, ~/.clap and ~/.lv2, the program in ~/.local/bin and a desktop entry that names it by its full
#     path, all under that HOME and nothing elsewhere; without HOME it stops and says why;
#     (both entries pass desktop-file-validate, and the plug-ins export what hosts look up)
#  3. cpack's .deb: its control fields (name, version, the Debian dependencies) and, unpacked into
#     a scratch root, the same files as in 1, stripped, with the copyright file (the embedded
#     typefaces' licences too), changelog and manual page; and lintian finds no error or warning
#     in it (skipped, and said, where lintian is not installed).
#   package_install.sh <build folder> <version>
set -u
build="$1"
version="$2"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# has <root> <what> <path>: a regular, non-empty file (or, with -d, a folder) at the path.
has() {
    local kind=-s
    [ "$1" = -d ] && { kind=-d; shift; }
    if [ "$kind" "$1/$3" ]; then echo "found $2: ${3#/}"; else fail "no $2 at $1/$3"; fi
}
# The three deliverables, the desktop entry and the icon under a system-wide prefix.
system_layout() {
    local root=$1 prefix=$2 arch
    arch=$(uname -m)-linux
    has -d "$root" "VST3 bundle" "$prefix/lib/vst3/Selvane.vst3"
    has "$root" "VST3 module" "$prefix/lib/vst3/Selvane.vst3/Contents/$arch/Selvane.so"
    has "$root" "CLAP plug-in" "$prefix/lib/clap/Selvane.clap"
    lv2_bundle "$root" "$prefix/lib/lv2/Selvane.lv2"
    has "$root" "standalone" "$prefix/bin/selvane"
    has "$root" "desktop entry" "$prefix/share/applications/com.orrimat.selvane.desktop"
    has "$root" "icon" "$prefix/share/icons/hicolor/scalable/apps/com.orrimat.selvane.svg"
    [ -x "$root/$prefix/bin/selvane" ] || fail "$prefix/bin/selvane is not executable"
    grep -qx 'Exec=selvane' "$root/$prefix/share/applications/com.orrimat.selvane.desktop" 2>/dev/null \
        || fail "the desktop entry does not start selvane"
    grep -qx 'Icon=com.orrimat.selvane' "$root/$prefix/share/applications/com.orrimat.selvane.desktop" 2>/dev/null \
        || fail "the desktop entry does not name the icon"
    valid_entry "$root/$prefix/share/applications/com.orrimat.selvane.desktop"
    # What a host looks up in each plug-in: VST3's factory and CLAP's entry.
    exports "$root/$prefix/lib/vst3/Selvane.vst3/Contents/$arch/Selvane.so" GetPluginFactory
    exports "$root/$prefix/lib/clap/Selvane.clap" clap_entry
}
# The LV2 bundle: its library (with LV2's entry points) and the Turtle files hosts read first.
lv2_bundle() {
    local root=$1 bundle=$2
    has -d "$root" "LV2 bundle" "$bundle"
    for file in manifest.ttl dsp.ttl ui.ttl libSelvane.so; do
        has "$root" "LV2 $file" "$bundle/$file"
    done
    exports "$root/$bundle/libSelvane.so" lv2_descriptor
    exports "$root/$bundle/libSelvane.so" lv2ui_descriptor
}
# The licences of all the package holds, the embedded typefaces' among them, its changelog and
# its manual page.
package_documents() {
    local root=$1 doc=$1/usr/share/doc/selvane
    has "$root" "copyright file" usr/share/doc/selvane/copyright
    has "$root" "changelog" usr/share/doc/selvane/changelog.gz
    has "$root" "manual page" usr/share/man/man1/selvane.1.gz
    [ -f "$doc/copyright" ] || return 0
    head -n 1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
        || fail "the copyright file is not in Debian's machine-readable format"
    for face in 'Inter-\*\.otf.*OFL-1\.1' 'Manrope-\*\.ttf.*OFL-1\.1' 'JetBrainsMono-\*\.ttf.*Apache-2\.0'; do
        awk 'BEGIN { RS = "" } { gsub(/\n/, " ") } 1' "$doc/copyright" | grep -Eq "^Files: fonts/$face" || fail "the copyright file does not give the licence of $face"
    done
    for licence in OFL-1.1 Apache-2.0; do
        grep -qx "License: $licence" "$doc/copyright" || fail "the copyright file does not hold the $licence text"
    done
    zcat "$doc/changelog.gz" 2>/dev/null | head -n 1 | grep -q "^selvane ($version)" || fail "the changelog does not start at $version"
}
valid_entry() {
    [ -f "$1" ] || return 0
    desktop-file-validate "$1" || fail "$1 is not a valid desktop entry"
}
exports() {
    [ -f "$1" ] || return 0
    nm -D --defined-only "$1" 2>/dev/null | grep -qw "$2" || fail "$1 does not export $2"
}

echo "== cmake --install --prefix /usr"
DESTDIR="$scratch/system" cmake --install "$build" --prefix /usr >"$scratch/system.log" 2>&1 \
    || { cat "$scratch/system.log"; fail "cmake --install failed"; }
system_layout "$scratch/system" /usr
# Nothing of the per-user component joins an install that did not ask for it.
[ -z "$(find "$scratch/system" -path '*/.vst3*' -o -path '*/.clap*' -o -path '*/.lv2*' | head -n 1)" ] || fail "the system install wrote per-user folders"

echo "== cmake --install --component per-user, by a user other than the one who configured"
# Every file under the home of whoever runs the install, and the desktop entry names the program
# there: quoted when the path holds characters an Exec key reserves.
for user_home in "$scratch/home/user" "$scratch/home/another user's \$home"; do
    mkdir -p "$user_home"
    HOME="$user_home" cmake --install "$build" --component per-user >"$scratch/user.log" 2>&1 \
        || { cat "$scratch/user.log"; fail "the per-user install failed"; }
    has -d "$user_home" "VST3 bundle" ".vst3/Selvane.vst3"
    has "$user_home" "CLAP plug-in" ".clap/Selvane.clap"
    lv2_bundle "$user_home" ".lv2/Selvane.lv2"
    has "$user_home" "standalone" ".local/bin/selvane"
    has "$user_home" "desktop entry" ".local/share/applications/com.orrimat.selvane.desktop"
    has "$user_home" "icon" ".local/share/icons/hicolor/scalable/apps/com.orrimat.selvane.svg"
    elsewhere=$(grep -v -F "$user_home/" "$build/install_manifest_per-user.txt")
    [ -z "$elsewhere" ] || fail "the per-user install wrote outside the installing user's home: $elsewhere"
    exec_line="Exec=$user_home/.local/bin/selvane"
    [ "$user_home" = "$scratch/home/user" ] || exec_line="Exec=\"${user_home//\$/\\\\\$}/.local/bin/selvane\""
    grep -qxF "$exec_line" "$user_home/.local/share/applications/com.orrimat.selvane.desktop" 2>/dev/null \
        || { grep Exec "$user_home/.local/share/applications/com.orrimat.selvane.desktop"; fail "the per-user desktop entry should say $exec_line"; }
    valid_entry "$user_home/.local/share/applications/com.orrimat.selvane.desktop"
done
env -u HOME cmake --install "$build" --component per-user >"$scratch/nohome.log" 2>&1 && fail "the per-user install ran without HOME"
grep -q "needs HOME" "$scratch/nohome.log" || { cat "$scratch/nohome.log"; fail "the per-user install without HOME did not say why it stopped"; }

echo "== cpack"
(cd "$build" && cpack -G DEB -B "$scratch/package") >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; fail "cpack failed"; }
deb=$(find "$scratch/package" -maxdepth 1 -name '*.deb' | head -n 1)
if [ -z "$deb" ]; then
    fail "cpack made no .deb"
else
    echo "package $(basename "$deb")"
    [ "$(dpkg-deb -f "$deb" Package)" = selvane ] || fail "the package is not named selvane"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package version is not $version"
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    echo "Recommends: $(dpkg-deb -f "$deb" Recommends)"
    # Linked (found by dpkg-shlibdeps) and opened at run time (declared).
    for dependency in libc6 libstdc++6 libasound2 libfreetype6 libx11-6 libxrandr2; do
        grep -q "\b$dependency\b" <<<"$depends" || fail "the package does not depend on $dependency"
    done
    dpkg-deb -f "$deb" Recommends | grep -q libjack || fail "the package does not recommend libjack"
    dpkg-deb -x "$deb" "$scratch/root" || fail "dpkg-deb cannot unpack the package"
    system_layout "$scratch/root" /usr
    unexpected=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v -E '^\./(usr/((lib|share)/)?)?$|^\./usr/(lib/vst3|lib/clap|lib/lv2|bin|share/applications|share/icons|share/doc|share/man|share/lintian)(/|$)')
    [ -z "$unexpected" ] || fail "the package holds files elsewhere: $unexpected"
    package_documents "$scratch/root"
    # Shipped without symbol tables.
    for binary in usr/bin/selvane usr/lib/clap/Selvane.clap "usr/lib/vst3/Selvane.vst3/Contents/$(uname -m)-linux/Selvane.so" \
        usr/lib/lv2/Selvane.lv2/libSelvane.so; do
        [ -f "$scratch/root/$binary" ] || continue
        readelf -S "$scratch/root/$binary" | grep -qE '\.symtab|\.debug_' && fail "$binary is not stripped"
    done
    if command -v lintian >/dev/null; then
        # Tags the package marks as intended (with the reason) show as overridden, not here.
        lintian --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 || fail "lintian: $(grep -E '^[EW]:' "$scratch/lintian.log" || cat "$scratch/lintian.log")"
        echo "lintian: no error or warning"
    else
        echo "SKIP: lintian is not installed (apt-get install lintian); the package is not checked by it"
    fi
fi

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "PASS"
