#!/usr/bin/env bash
# Installs the SDK client's packages from the lock file (npm ci, from npm's
# cache when it has them) into a work folder and runs the client against the
# given orlenta-cli, with home, XDG folders and settings in a fresh folder.
#   run-client.sh ORLENTA_CLI WORK_FOLDER
set -euo pipefail
binary=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)

mkdir -p "$work"
cp "$here/package.json" "$here/package-lock.json" "$here/client.mjs" "$work/"
cd "$work"
if ! cmp -s package-lock.json node_modules/.orlenta-lock 2>/dev/null; then
    npm ci --prefer-offline --no-audit --no-fund --loglevel=error
    cp package-lock.json node_modules/.orlenta-lock
fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache" "$root/settings" "$root/work"
mkdir -m 700 "$root/runtime"
unset QT_QPA_PLATFORM DISPLAY WAYLAND_DISPLAY
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
    XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/runtime" \
    ORLENTA_CLI_SETTINGS_DIR="$root/settings" TZ=Asia/Kolkata
node client.mjs "$binary" "$root/work"
