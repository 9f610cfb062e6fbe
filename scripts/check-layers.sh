#!/usr/bin/env bash
# Fails when a file under src includes a header of a layer it may not use.
# The layers and what each may use are read from src/CMakeLists.txt: every
# orlenta_area call names a layer, its folders (DIRS, with subfolders), its
# single-folder globs (FILES) and the layers it links (DEPS); a layer may use
# itself and everything its DEPS reach. A file under src that no layer claims
# fails too, so a new folder cannot slip past the check.
set -euo pipefail
cd "$(dirname "$0")/.."

# One line a fact: "<layer> DIR <folder>", "<layer> FILE <glob>", "<layer> DEP <layer>".
# The shared core, orlenta_core, counts as a layer without folders that uses
# every layer it links, so a layer that links it may use them all.
layers=$(awk '
    /target_link_libraries\(orlenta_core/ { core = 1 }
    core {
        line = $0
        sub(/.*INTERFACE/, "", line)
        n = split(line, word, /[ \t)]+/)
        for (i = 1; i <= n; ++i) if (word[i] ~ /^pk_/) print "orlenta_core DEP", word[i]
        if ($0 ~ /\)/) core = 0
    }
    /orlenta_area\(/ { call = ""; inside = 1 }
    inside { call = call " " $0 }
    inside && /\)/ {
        inside = 0
        sub(/.*orlenta_area\(/, "", call)
        sub(/\).*/, "", call)
        n = split(call, word, /[ \t]+/)
        name = ""; kind = ""
        for (i = 1; i <= n; ++i) {
            w = word[i]
            if (w == "") continue
            if (name == "") { name = w; continue }
            if (w == "DIRS") { kind = "DIR"; continue }
            if (w == "FILES") { kind = "FILE"; continue }
            if (w == "DEPS") { kind = "DEP"; continue }
            if (kind == "DEP" && w !~ /^pk_/ && w != "orlenta_core") continue
            if (kind != "") print name, kind, w
        }
    }
' src/CMakeLists.txt)

files=$(cd src && find . -type f \( -name '*.h' -o -name '*.cpp' \) | sed 's|^\./||' | sort)
includes=$(cd src && grep -rn --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' . \
    | sed 's|^\./||' || true)

awk -v layers="$layers" -v files="$files" '
    function layerOf(path,    best, bestLength, i, dir, base, glob, pattern) {
        best = ""; bestLength = -1
        for (i = 1; i <= dirCount; ++i) {
            dir = dirPath[i]
            if (index(path, dir "/") == 1 && length(dir) > bestLength) {
                best = dirLayer[i]; bestLength = length(dir)
            }
        }
        for (i = 1; i <= globCount; ++i) {
            glob = globPath[i]
            base = glob; sub(/\/[^\/]*$/, "", base)
            pattern = glob; sub(/.*\//, "", pattern)
            gsub(/\./, "\\.", pattern); gsub(/\*/, "[^/]*", pattern)
            if (index(path, base "/") == 1 && substr(path, length(base) + 2) ~ ("^" pattern "$") \
                && length(base) >= bestLength) {
                best = globLayer[i]; bestLength = length(base)
            }
        }
        return best
    }
    BEGIN {
        n = split(layers, line, "\n")
        for (i = 1; i <= n; ++i) {
            split(line[i], f, " ")
            known[f[1]] = 1
            if (f[2] == "DEP") known[f[3]] = 1
            if (f[2] == "DIR") { dirPath[++dirCount] = f[3]; dirLayer[dirCount] = f[1] }
            else if (f[2] == "FILE") { globPath[++globCount] = f[3]; globLayer[globCount] = f[1] }
            else if (f[2] == "DEP") may[f[1], f[3]] = 1
        }
        for (l in known) may[l, l] = 1
        # What each layer may use: everything its DEPS reach.
        do {
            grew = 0
            for (a in known) for (b in known) if ((a, b) in may) for (c in known)
                if (((b, c) in may) && !((a, c) in may)) { may[a, c] = 1; grew = 1 }
        } while (grew)

        n = split(files, list, "\n")
        for (i = 1; i <= n; ++i) {
            owner[list[i]] = layerOf(list[i])
            if (owner[list[i]] == "") {
                print "src/" list[i] ": belongs to no layer in src/CMakeLists.txt"
                failed = 1
            }
        }
    }
    {
        source = $0; sub(/:.*/, "", source)
        lineNumber = $0; sub(/^[^:]*:/, "", lineNumber); sub(/:.*/, "", lineNumber)
        header = $0; sub(/^[^"]*"/, "", header); sub(/".*/, "", header)
        if (!(header in owner) || owner[source] == "" || owner[header] == "") next
        if (!((owner[source], owner[header]) in may)) {
            printf "src/%s:%s: %s includes %s of %s, a layer it does not use\n", \
                source, lineNumber, owner[source], header, owner[header]
            failed = 1
        }
    }
    END { exit failed }
' <<<"$includes"
