#!/usr/bin/env bash
# Runs the install script once more with apt-get and sudo replaced by stubs
# that fail: with everything present it must print nothing and call neither.
set -euo pipefail
cd "$(dirname "$0")/.."

stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
for tool in apt-get apt sudo; do
    printf '#!/bin/sh\necho "%s was called: $*" >&2\nexit 1\n' "$tool" >"$stubs/$tool"
    chmod +x "$stubs/$tool"
done

if ! output=$(PATH="$stubs:$PATH" bash scripts/install-deps.sh 2>&1); then
    echo "scripts/install-deps.sh failed on a second run:" >&2
    echo "$output" >&2
    exit 1
fi
if [ -n "$output" ]; then
    echo "scripts/install-deps.sh printed on a second run:" >&2
    echo "$output" >&2
    exit 1
fi
