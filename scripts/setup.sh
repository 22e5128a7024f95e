#!/usr/bin/env bash
# Installs everything the build and the tests need from Debian's packages and the npm registry.
# Safe to run again: packages already present are skipped, the package index is refreshed at most once.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
source "$root/scripts/common.sh"

packages=(
    build-essential cmake pkg-config ccache
    juce-modules-source
    libflac-dev libvorbis-dev libogg-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev
    libgl-dev libgtk-3-dev libcurl4-gnutls-dev libjpeg-dev libpng-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth x11-utils xdotool imagemagick fonts-dejavu-core
    python3
)
# Node.js and npm: use the machine's own when present, else Debian's.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

install_missing_packages setup "${packages[@]}"

# The typefaces come pinned from the npm registry (see package.json and package-lock.json).
if [ -f package-lock.json ]; then
    if [ ! -d node_modules ] || [ package-lock.json -nt node_modules ]; then
        npm ci --no-audit --no-fund --loglevel=error
        touch node_modules
    fi
fi
echo "setup: done"
