#!/usr/bin/env bash
# Sets up the machine, then builds both deliverables: the VST3 plug-in and the standalone program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
source "$root/scripts/common.sh"

configure_build "$root/build/release" -DVARNOTTE_BUILD_TESTS=OFF
cmake --build "$root/build/release" --parallel "$jobs" --target Varnotte_VST3 Varnotte_Standalone

artefacts="$root/build/release/Varnotte_artefacts/Release"
echo
echo "Built:"
echo "  VST3 plug-in:       $artefacts/VST3/Varnotte.vst3"
echo "  Standalone program: $artefacts/Standalone/Varnotte"
echo "Installed the plug-in to $HOME/.vst3/Varnotte.vst3"
