#!/usr/bin/env bash
# Builds the Debian package of Quorvel Pro and checks it.
#
#   scripts/package.sh                 builds into build-package/ (Release, prefix /usr) and
#                                      writes the package there
#   scripts/package.sh --build DIR     packages an existing build folder instead (the tests do)
#   scripts/package.sh --out DIR       where the .deb goes (default: the build folder)
#
# The check: lintian reports no error; the package holds the programs, the help book, the manual
# pages, the desktop entry, the metainfo, the icons, the MIME types and the completion; the
# desktop entry and the metainfo validate; its dependencies name no build or test tool; and
# quorvel-cli, unpacked with "dpkg -x" into a temporary folder, runs from there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build=""
out=""
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--out DIR]" >&2; exit 2 ;;
    esac
done

if [ -z "$build" ]; then
    "$root/scripts/deps.sh"
    build="$root/build-package"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
        -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF
    cmake --build "$build" -j "$(nproc)"
fi
out="${out:-$build}"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# cpack keeps its staging folder in the build folder; the package goes to $out.
(cd "$build" && cpack -G DEB -B "$work/cpack" >"$work/cpack.log") || {
    cat "$work/cpack.log" >&2
    exit 1
}
deb="$(ls "$work"/cpack/*.deb)"
mv "$deb" "$out/"
deb="$out/$(basename "$deb")"
echo "package: $deb"

fail() {
    echo "package check: $*" >&2
    exit 1
}

# Lintian: no error (warnings are shown).
lintian --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 || true
cat "$work/lintian.txt"
if grep -q '^E: ' "$work/lintian.txt"; then
    fail "lintian reports errors"
fi

# Contents.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents.txt"
for path in /usr/bin/quorvel /usr/bin/quorvel-cli /usr/share/quorvel/help/index.html \
    /usr/share/man/man1/quorvel.1.gz /usr/share/man/man1/quorvel-cli.1.gz \
    /usr/share/applications/quorvel.desktop /usr/share/metainfo/com.plenwick.quorvel.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/quorvel.svg \
    /usr/share/icons/hicolor/48x48/apps/quorvel.png /usr/share/icons/hicolor/256x256/apps/quorvel.png \
    /usr/share/mime/packages/quorvel-mime.xml \
    /usr/share/bash-completion/completions/quorvel-cli /usr/share/zsh/vendor-completions/_quorvel-cli \
    /usr/share/doc/quorvel/copyright; do
    grep -qx "$path" "$work/contents.txt" || fail "the package lacks $path"
done

# Dependencies: computed from the binaries; no build or test tool.
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
[ -n "$depends" ] || fail "no dependencies were computed"
for tool in cmake ninja gtest gmock benchmark clang g++ diceware poppler lintian; do
    if grep -qi "$tool" <<<"$depends"; then
        fail "the dependencies name $tool"
    fi
done

# Unpacked as it would be installed.
dpkg -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/quorvel.desktop" | grep -v ': hint: ' || true
if desktop-file-validate "$work/root/usr/share/applications/quorvel.desktop" | grep -q ': error: '; then
    fail "desktop-file-validate reports errors"
fi
appstreamcli validate --no-net "$work/root/usr/share/metainfo/com.plenwick.quorvel.metainfo.xml" ||
    fail "appstreamcli validate reports problems"
# The MIME types compile, with the magic rule of enciphered documents.
mkdir -p "$work/mime/packages"
cp /usr/share/mime/packages/freedesktop.org.xml "$work/root/usr/share/mime/packages/quorvel-mime.xml" \
    "$work/mime/packages/"
update-mime-database "$work/mime" >/dev/null 2>&1 || fail "update-mime-database refuses the MIME types"
grep -q 'application/x-quorvel-enc' "$work/mime/magic" || fail "no magic rule for enciphered documents"
version="$("$work/root/usr/bin/quorvel-cli" --version)" || fail "quorvel-cli --version failed"
[ "$version" = "quorvel-cli $(dpkg-deb -f "$deb" Version)" ] ||
    fail "quorvel-cli --version says \"$version\""
echo "package check: passed ($version)"
