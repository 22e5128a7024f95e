#!/usr/bin/env bash
# Cross-builds both deliverables for 64-bit Windows: Varnotte.vst3 and Varnotte.exe.
# Installs the MinGW-w64 toolchain and Wine (for scripts/windows-test.sh), builds static libpng
# and libjpeg from Debian's source packages once (cached in build/windows-deps), then the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" >/dev/null
source "$root/scripts/common.sh"

packages=(
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    libz-mingw-w64-dev googletest dpkg-dev
    wine wine64 xvfb xauth x11-utils python3-pefile
)
install_missing_packages windows "${packages[@]}"

toolchain="$root/cmake/toolchains/x86_64-w64-mingw32.cmake"
deps="$root/build/windows-deps"
prefix="$deps/prefix"

# The dependency build is redone only when this script or the toolchain file changes.
deps_key="$(cat "$0" "$toolchain" | sha256sum | cut -c1-16)"
if [ "$(cat "$deps/stamp" 2>/dev/null)" != "$deps_key" ]; then
    echo "windows: building libpng and libjpeg for Windows from Debian's source packages"
    rm -rf "$deps"
    mkdir -p "$deps/apt/lists/partial" "$deps/apt/cache/archives/partial" "$deps/src" "$prefix/include" "$prefix/lib"
    # A source list of our own, so the machine's apt configuration stays untouched.
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
        > "$deps/apt/sources.list"
    apt_private=(
        -o Dir::Etc::SourceList="$deps/apt/sources.list" -o Dir::Etc::SourceParts=/nonexistent
        -o Dir::State::Lists="$deps/apt/lists" -o Dir::Cache="$deps/apt/cache"
        -o APT::Sandbox::User=root -qq
    )
    apt-get "${apt_private[@]}" update
    (cd "$deps/src" && apt-get "${apt_private[@]}" source libpng1.6 libjpeg-turbo >/dev/null)

    cross=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}")
    cmake -S "$deps"/src/libpng1.6-*/ -B "$deps/png" "${cross[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON >/dev/null
    cmake --build "$deps/png" --parallel "$jobs" >/dev/null
    cmake --install "$deps/png" >/dev/null

    jpeg_src="$(echo "$deps"/src/libjpeg-turbo-*/)"
    cmake -S "$jpeg_src" -B "$deps/jpeg" "${cross[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF >/dev/null
    cmake --build "$deps/jpeg" --parallel "$jobs" --target jpeg-static >/dev/null
    cp "$deps/jpeg/libjpeg.a" "$prefix/lib/"
    # The framework's JPEG loader also includes the library's private jpegint.h.
    cp "$jpeg_src"/{jpeglib.h,jmorecfg.h,jerror.h,jpegint.h} "$deps/jpeg/jconfig.h" "$prefix/include/"
    # The framework includes jpeglib.h inside a namespace of its own after <windows.h>, and
    # expects "boolean" declared there: define it even when rpcndr.h already has it globally.
    sed -i 's|^#ifndef __RPCNDR_H__.*|#if 1|' "$prefix/include/jconfig.h"
    grep -q '^#if 1' "$prefix/include/jconfig.h"

    echo "$deps_key" > "$deps/stamp"
fi

# JUCE's post-build step calls Windows' attrib for plug-in icons; a no-op stands in for it here.
mkdir -p "$deps/bin"
printf '#!/bin/sh\nexit 0\n' > "$deps/bin/attrib"
chmod +x "$deps/bin/attrib"
export PATH="$deps/bin:$PATH"

build="$root/build/windows"
# The toolchain file sets initial cache values: a changed one needs a fresh cache.
toolchain_key="$(sha256sum "$toolchain" | cut -c1-16)"
if [ "$(cat "$build/toolchain-stamp" 2>/dev/null)" != "$toolchain_key" ]; then
    rm -f "$build/CMakeCache.txt"
    mkdir -p "$build"
    echo "$toolchain_key" > "$build/toolchain-stamp"
fi
configure_build "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVARNOTTE_WINDOWS_DEPS="$prefix" \
    -DVARNOTTE_BUILD_TESTS=ON
cmake --build "$build" --parallel "$jobs" --target Varnotte_VST3 Varnotte_Standalone

artefacts="$build/Varnotte_artefacts/Release"
echo
echo "Built for Windows x64:"
echo "  VST3 plug-in:       $artefacts/VST3/Varnotte.vst3"
echo "  Standalone program: $artefacts/Standalone/Varnotte.exe"
