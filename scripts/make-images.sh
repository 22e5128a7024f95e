#!/usr/bin/env bash
# Redraws the editor's images: builds scripts/imagegen in build/imagegen and writes
# background-v2.png, quenby_logo.png and knob-v2.png into resources/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$root/scripts/imagegen" -B "$root/build/imagegen" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/imagegen" --parallel 4
"$root/build/imagegen/VarnotteImages_artefacts/Release/VarnotteImages" "$root/resources"
