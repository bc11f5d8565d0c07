#!/usr/bin/env bash
# Builds Verdane Brelm, installs the VST3 plug-in into ~/.vst3 and starts the standalone program.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
# JUCE's larger sources take over a gigabyte each to compile: no more jobs than memory allows.
mem_jobs=$(( $(awk '/MemAvailable/ {print $2}' /proc/meminfo) / 1600000 ))
jobs="${BRELM_JOBS:-$(( mem_jobs < $(nproc) ? (mem_jobs > 0 ? mem_jobs : 1) : $(nproc) ))}"

bash tools/setup-debian.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRELM_TESTS=OFF
cmake --build build -j "$jobs" --target VerdaneBrelm_VST3 VerdaneBrelm_Standalone

artefacts="build/VerdaneBrelm_artefacts/Release"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Verdane Brelm.vst3"
cp -r "$artefacts/VST3/Verdane Brelm.vst3" "$HOME/.vst3/"
echo "installed $HOME/.vst3/Verdane Brelm.vst3"

exec "$artefacts/Standalone/Verdane Brelm"
