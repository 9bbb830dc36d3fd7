#!/usr/bin/env bash
# Checks an installed tree or a Debian package of Quorel: the programs and their manual pages, the
# desktop entry and icon, the README, copyright and changelog, no path of the build tree left in a
# program, and (for a package) the dependencies.
#   packaging/check-package.sh PREFIX_DIR|PACKAGE.deb [PROGRAM...]
#   packaging/check-package.sh --deb-in BUILD_DIR [PROGRAM...]   (the newest quorel_*.deb there)
# PROGRAMs (default: quorel k415-sim, plus quorel-cli when the build made it) must be in bin/.
# Exit status: 0 all well, 1 a check failed, 77 nothing to check (no package built).
set -uo pipefail

target=${1:-}
shift || true
if [ "$target" = --deb-in ]; then
    target=$(ls -t "${1:-.}"/quorel_*.deb 2>/dev/null | head -n 1)
    shift || true
fi
if [ -z "$target" ] || [ ! -e "$target" ]; then
    echo "check-package: nothing to check at '${target}' (build one with ./run package)"
    exit 77
fi

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ -f "$target" ]; then
    case "$target" in
    *.deb) ;;
    *) echo "check-package: $target is neither a folder nor a .deb" >&2; exit 2 ;;
    esac
    dpkg-deb --info "$target" >/dev/null || { echo "check-package: $target is no Debian package" >&2; exit 1; }
    dpkg-deb -x "$target" "$work/root" || exit 1
    prefix=$work/root/usr
    depends=$(dpkg-deb -f "$target" Depends)
    for library in libc6 libstdc++6 libqt6core6 libqt6widgets6; do
        grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library: $depends"
    done
    [ "$(dpkg-deb -f "$target" Package)" = quorel ] || fail "package name is not quorel"
    # The window draws with DejaVu's faces, loaded from their files.
    if [ -e "$work/root/usr/bin/quorel" ]; then
        for fonts in fonts-dejavu-core fonts-dejavu-extra; do
            grep -q "\b$fonts\b" <<<"$depends" || fail "Depends lacks $fonts: $depends"
        done
    fi
    version=$(dpkg-deb -f "$target" Version)
    changelog=$(zcat "$work/root/usr/share/doc/quorel/changelog.Debian.gz" 2>/dev/null | head -n 1)
    [ "$changelog" != "${changelog#"quorel ($version)"}" ] ||
        fail "the changelog's first entry is not the package's version $version: $changelog"
    # Everything lives under /usr; nothing is left writable by others.
    while read -r mode _ _ _ _ _ path; do
        case "$path" in
        ./ | ./usr/*) ;;
        *) fail "file outside /usr: $path" ;;
        esac
        case "$mode" in
        ????????w?) fail "writable by anyone: $path" ;;
        esac
    done < <(dpkg-deb -c "$target" | awk '{print $1, $2, $3, $4, $5, $6, $NF}')
else
    prefix=$target
fi

programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
    programs=(quorel k415-sim)
    [ -e "$prefix/bin/quorel-cli" ] && programs+=(quorel-cli)
fi
for program in "${programs[@]}"; do
    file=$prefix/bin/$program
    if [ ! -x "$file" ]; then
        fail "program missing: bin/$program"
        continue
    fi
    page=$prefix/share/man/man1/$program.1.gz
    if ! gzip -t "$page" 2>/dev/null; then
        fail "manual page missing: share/man/man1/$program.1.gz"
    elif ! zcat "$page" | grep -q '^\.SH NAME'; then
        fail "share/man/man1/$program.1.gz is no manual page"
    fi
    # A path into the build tree would make the program load libraries from there.
    if readelf -d "$file" 2>/dev/null | grep -E 'R(UN)?PATH' | grep -q "$(pwd)\|/build"; then
        fail "bin/$program keeps a build-tree library path"
    fi
done
if [ -x "$prefix/bin/k415-sim" ]; then
    "$prefix/bin/k415-sim" --list >"$work/list" 2>&1 || fail "k415-sim --list failed: $(cat "$work/list")"
    grep -q '^vorkan-4\b' "$work/list" || fail "k415-sim --list names no vorkan-4"
fi

desktop=$prefix/share/applications/quorel.desktop
if [ -f "$desktop" ]; then
    desktop-file-validate "$desktop" || fail "desktop entry does not validate"
    exec_line=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    [ -x "$prefix/bin/$exec_line" ] || fail "desktop entry starts '$exec_line', which is not installed"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    compgen -G "$prefix/share/icons/hicolor/*/apps/$icon.*" >/dev/null || fail "icon '$icon' not installed"
else
    fail "desktop entry missing: share/applications/quorel.desktop"
fi
for svg in "$prefix"/share/icons/hicolor/scalable/apps/*.svg; do
    [ -e "$svg" ] || continue
    if command -v rsvg-convert >/dev/null; then
        rsvg-convert "$svg" -o "$work/icon.png" || fail "icon does not render: $svg"
    fi
done
grep -q '^# Quorel' "$prefix/share/doc/quorel/README.md" 2>/dev/null || fail "README missing: share/doc/quorel/README.md"
ls "$prefix"/share/doc/quorel/examples/plans/*.toml >/dev/null 2>&1 || fail "example test plans missing: share/doc/quorel/examples/plans"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/' \
    "$prefix/share/doc/quorel/copyright" 2>/dev/null || fail "copyright missing: share/doc/quorel/copyright"
gzip -t "$prefix/share/doc/quorel/changelog.Debian.gz" 2>/dev/null ||
    fail "changelog missing: share/doc/quorel/changelog.Debian.gz"

if [ $failures -gt 0 ]; then
    echo "check-package: $failures check(s) failed for $target"
    exit 1
fi
echo "check-package: $target holds ${programs[*]} with their manual pages, the desktop entry, the icon, the README, the example plans, copyright and changelog"
