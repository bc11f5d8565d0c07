#!/usr/bin/env bash
# Builds everything and runs every test: the unit tests, the plug-in binary loaded through VST3
# hosting, the standalone program under a virtual display, the audio-thread allocation test, and
# that test again under ThreadSanitizer.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
# JUCE's larger sources take over a gigabyte each to compile: no more jobs than memory allows.
mem_jobs=$(( $(awk '/MemAvailable/ {print $2}' /proc/meminfo) / 1600000 ))
jobs="${BRELM_JOBS:-$(( mem_jobs < $(nproc) ? (mem_jobs > 0 ? mem_jobs : 1) : $(nproc) ))}"

bash tools/setup-debian.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j 4 --timeout 900)

# Data races: only the test that needs it is built with the thread sanitiser.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRELM_SANITIZE=thread -DBRELM_PLUGIN=OFF
cmake --build build-tsan -j "$jobs" --target brelm_alloc_tests
(cd build-tsan && ctest --output-on-failure -R brelm_alloc_tests)

echo "all tests passed"
