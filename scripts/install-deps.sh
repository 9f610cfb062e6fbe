#!/usr/bin/env bash
# Installs everything Orlenta needs to build and test on a Debian 12 machine.
# Idempotent: when every package is present it prints nothing, changes nothing
# and asks no server. Every name is a real package, never a virtual one that
# some other package provides: dpkg never reports a virtual name as installed.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache lld
    clang libclang-rt-14-dev
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libsqlite3-dev qt6-svg-dev
    qt6-image-formats-plugins qt6-l10n-tools
    libgl-dev
    libraw-dev liblcms2-dev libraw-bin libtiff-tools libvips-tools
    libbenchmark-dev
    libimage-exiftool-perl
    fonts-dejavu-core fontconfig
    poppler-utils
    dbus-daemon
    xvfb openbox xdotool
    nodejs
    desktop-file-utils libxml2-utils shared-mime-info file
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    if [ "$status" != "install ok installed" ]; then
        missing+=("$p")
    fi
done

# npm for the MCP client test. Debian ships it as its own package; Node.js
# packages from elsewhere bundle it, so the command decides, not dpkg.
if ! command -v npm >/dev/null 2>&1; then
    missing+=(npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
else
    SUDO=
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
