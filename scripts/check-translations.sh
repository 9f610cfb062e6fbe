#!/usr/bin/env bash
# Runs lupdate over src and fails when it prints any warning, or when it files
# a string under a context the code never looks up. The contexts the code uses
# are read from the code itself: the names given to Q_DECLARE_TR_FUNCTIONS, the
# literal contexts of QCoreApplication::translate and QT_TRANSLATE_NOOP, and the
# qualified names of Q_OBJECT classes (whose tr() uses their class name).
set -euo pipefail
cd "$(dirname "$0")/.."

lupdate=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# -I src lets lupdate follow the includes; without it, a class it cannot see
# silently lends its bare name as the context.
"$lupdate" -silent -no-obsolete -locations absolute -I src src -ts "$work/core.ts" >"$work/log" 2>&1
failed=0
if [ -s "$work/log" ]; then
    echo "lupdate warns:" >&2
    cat "$work/log" >&2
    failed=1
fi

sources=$(find src -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
{
    # shellcheck disable=SC2086
    grep -ohE 'Q_DECLARE_TR_FUNCTIONS\([^)]*\)' $sources | sed -E 's/.*\(([^)]*)\)/\1/'
    # shellcheck disable=SC2086
    grep -ohE '(QCoreApplication::translate|QT_TRANSLATE_NOOP)\(\s*"[^"]+"' $sources \
        | sed -E 's/.*"([^"]+)"$/\1/'
    # The class named last before Q_OBJECT, inside the last named namespace.
    # shellcheck disable=SC2086
    awk '
        FNR == 1 { space = ""; name = "" }
        /^namespace [A-Za-z_][A-Za-z0-9_:]* *\{/ { space = $2 }
        /^(class|struct) [A-Za-z_]/ { name = $2; sub(/[^A-Za-z0-9_].*/, "", name) }
        /^[ \t]*Q_OBJECT[ \t]*$/ && name != "" { print (space == "" ? name : space "::" name) }
    ' $sources
} | sort -u >"$work/known"

# Every string filed under a context outside that list, with its place.
awk -v knownFile="$work/known" '
    BEGIN { while ((getline line < knownFile) > 0) known[line] = 1 }
    /<name>/ { context = $0; gsub(/.*<name>|<\/name>.*/, "", context) }
    /<location / && !(context in known) {
        place = $0; sub(/.*filename="/, "", place); sub(/" line="/, ":", place); sub(/".*/, "", place)
        sub(/.*\/src\//, "src/", place)
        printf "%s: filed under \"%s\", a context the code never looks up\n", place, context
        bad = 1
    }
    END { exit bad }
' "$work/core.ts" >&2 || failed=1

exit "$failed"
