#!/usr/bin/env bash
# Installs a build into a scratch prefix and checks what the desktop needs:
# both programs, a valid desktop entry whose program and icon are there and
# that claims only the catalog's MIME type, the catalog MIME type (compiled
# with update-mime-database), the icon at every size, and the Debian package
# cpack makes from the same build: its file list, name, maintainer and
# dependencies, its copyright file and its changelog.
#   check-install.sh BUILD-FOLDER SCRATCH-FOLDER
set -euo pipefail

build=$1
scratch=$2
app=com.pelkamor.Orlenta
rm -rf "$scratch"
mkdir -p "$scratch"
prefix="$scratch/prefix"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >/dev/null

for program in PelkamorOrlenta orlenta-cli; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done

# The desktop entry.
desktop="$prefix/share/applications/$app.desktop"
if [ ! -f "$desktop" ]; then
    fail "share/applications/$app.desktop is not installed"
else
    desktop-file-validate "$desktop" || fail "desktop-file-validate refuses $app.desktop"
    value() { sed -n "s/^$1=//p" "$desktop"; }
    exec_program=$(value Exec | cut -d' ' -f1)
    [ -x "$prefix/bin/$exec_program" ] || fail "Exec names $exec_program, which is not installed"
    [ "$(value Icon)" = "$app" ] || fail "Icon is '$(value Icon)', not $app"
    categories=";$(value Categories)"
    for category in Graphics Photography; do
        case "$categories" in *";$category;"*) ;; *) fail "Categories lack $category" ;; esac
    done
    # Only the catalog's own type: the program takes a catalog on its command
    # line, never a photo, so it must not become the opener of images.
    [ "$(value MimeType)" = "application/x-orlenta-catalog;" ] \
        || fail "MimeType is '$(value MimeType)', not only application/x-orlenta-catalog"
fi

# The catalog's MIME type: well-formed, and compiled by the MIME database
# tool into a glob that gives .pkcat files their own type.
mime="$prefix/share/mime/packages/$app.xml"
if [ ! -f "$mime" ]; then
    fail "share/mime/packages/$app.xml is not installed"
else
    xmllint --noout "$mime" || fail "$app.xml is not well-formed XML"
    if XDG_DATA_DIRS="$prefix/share" update-mime-database "$prefix/share/mime" 2>"$scratch/mime.log"; then
        grep -q ':application/x-orlenta-catalog:\*\.pkcat$' "$prefix/share/mime/globs2" \
            || fail "the MIME database does not map *.pkcat to application/x-orlenta-catalog"
        grep -qx 'application/x-orlenta-catalog application/vnd.sqlite3' "$prefix/share/mime/subclasses" \
            || fail "the catalog type is not a kind of SQLite database"
    else
        fail "update-mime-database refuses the MIME package: $(cat "$scratch/mime.log")"
    fi
    if [ -s "$scratch/mime.log" ]; then
        fail "update-mime-database warns: $(cat "$scratch/mime.log")"
    fi
fi

# The icon: the SVG and a PNG of each size, each really that size.
icons="$prefix/share/icons/hicolor"
[ -f "$icons/scalable/apps/$app.svg" ] || fail "the scalable icon is not installed"
for size in 16 22 24 32 48 64 128 256 512; do
    png="$icons/${size}x${size}/apps/$app.png"
    if [ ! -f "$png" ]; then
        fail "the ${size}x${size} icon is not installed"
    elif ! file "$png" | grep -q "PNG image data, $size x $size,"; then
        fail "the ${size}x${size} icon is $(file -b "$png")"
    fi
done

# The Debian package from the same build (gzip: quicker than the package's
# own compression, and the contents are the same).
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" \
    -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >"$scratch/cpack.log" 2>&1 \
    || { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB failed"; }
deb=$(find "$scratch/package" -maxdepth 1 -name 'pelkamor-orlenta_*.deb' 2>/dev/null | head -n 1 || true)
if [ -z "$deb" ]; then
    fail "cpack made no pelkamor-orlenta package"
else
    dpkg-deb -c "$deb" | awk '{print $NF}' >"$scratch/contents"
    for path in ./usr/bin/PelkamorOrlenta ./usr/bin/orlenta-cli \
        "./usr/share/applications/$app.desktop" "./usr/share/mime/packages/$app.xml" \
        "./usr/share/icons/hicolor/scalable/apps/$app.svg" \
        "./usr/share/icons/hicolor/48x48/apps/$app.png" "./usr/share/icons/hicolor/256x256/apps/$app.png" \
        ./usr/share/doc/pelkamor-orlenta/copyright ./usr/share/doc/pelkamor-orlenta/changelog.Debian.gz; do
        grep -qxF "$path" "$scratch/contents" || fail "the package lacks $path"
    done
    # Nothing outside /usr, and no build or test leftovers.
    if grep -v -e '^\./$' -e '^\./usr/' "$scratch/contents" | grep -q .; then
        fail "the package holds files outside /usr: $(grep -v -e '^\./$' -e '^\./usr/' "$scratch/contents" | head -n 3)"
    fi
    if grep -q -e 'test_' -e 'svgtopng' -e 'bench' "$scratch/contents"; then
        fail "the package holds build tools or tests"
    fi
    [ "$(dpkg-deb -f "$deb" Package)" = pelkamor-orlenta ] || fail "the package is not named pelkamor-orlenta"
    maintainer=$(dpkg-deb -f "$deb" Maintainer)
    named_address='^[^<>@]+ <[^<>@ ]+@[^<>@ ]+\.[a-z]+>$'
    [[ "$maintainer" =~ $named_address ]] || fail "the maintainer '$maintainer' is not a name with an address"

    # The copyright file in Debian's machine-readable form, and the changelog
    # compressed as Debian keeps it (gzip -9n: no file name or time in its
    # header), whose newest entry is this package's version.
    doc="$scratch/unpacked/usr/share/doc/pelkamor-orlenta"
    dpkg-deb -x "$deb" "$scratch/unpacked"
    if [ -f "$doc/copyright" ]; then
        [ "$(head -n 1 "$doc/copyright")" = \
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] \
            || fail "the copyright file is not in the machine-readable format"
        grep -q '^Files: \*$' "$doc/copyright" || fail "the copyright file has no paragraph for all files"
        grep -q '^License: ' "$doc/copyright" || fail "the copyright file names no licence"
    fi
    changelog="$doc/changelog.Debian.gz"
    if [ -f "$changelog" ]; then
        # Bytes 4 to 8: the flags (8 names the file) and the time, all zero.
        [ "$(od -An -tx1 -j3 -N5 "$changelog" | tr -d ' \n')" = 0000000000 ] \
            || fail "changelog.Debian.gz keeps a file name or time: not compressed with gzip -n"
        if gzip -dc "$changelog" >"$scratch/changelog" 2>/dev/null \
            && dpkg-parsechangelog -l "$scratch/changelog" >"$scratch/changelog.fields" 2>"$scratch/changelog.log"; then
            field() { sed -n "s/^$1: //p" "$scratch/changelog.fields"; }
            [ "$(field Source)" = pelkamor-orlenta ] || fail "the changelog is of '$(field Source)'"
            [ "$(field Version)" = "$(dpkg-deb -f "$deb" Version)" ] \
                || fail "the changelog's version $(field Version) is not the package's $(dpkg-deb -f "$deb" Version)"
            [ "$(field Maintainer)" = "$maintainer" ] || fail "the changelog is signed by '$(field Maintainer)'"
        else
            fail "changelog.Debian.gz is not a Debian changelog: $(cat "$scratch/changelog.log" 2>/dev/null)"
        fi
    fi
    depends=$(dpkg-deb -f "$deb" Depends)
    for dependency in libqt6core6 libqt6gui6 libqt6widgets6 libqt6sql6 libqt6sql6-sqlite libqt6svg6 \
        libqt6network6 libqt6printsupport6 libqt6dbus6 qt6-image-formats-plugins libraw20 liblcms2-2; do
        case ", $depends," in
        *", $dependency "* | *", $dependency,"*) ;;
        *) fail "the package does not depend on $dependency (Depends: $depends)" ;;
        esac
    done
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures install checks failed" >&2
    exit 1
fi
echo "install checks passed: $prefix, $(basename "${deb:-}")"
