#!/usr/bin/env bash
# Builds everything and runs every test: the unit tests, the plug-in binary loaded through VST3
# hosting, the host check and Ardour's scanner on the bundle, the page, the standalone program
# under a virtual display (then what its page costs, figures only), the audio-thread allocation test and that test again under
# ThreadSanitizer, the unit tests under AddressSanitizer and UBSan, and the fuzz programs.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
# JUCE's larger sources take over a gigabyte each to compile: no more jobs than memory allows.
mem_jobs=$(( $(awk '/MemAvailable/ {print $2}' /proc/meminfo) / 1600000 ))
jobs="${BRELM_JOBS:-$(( mem_jobs < $(nproc) ? (mem_jobs > 0 ? mem_jobs : 1) : $(nproc) ))}"
export BRELM_JOBS="$jobs"

times=()
stage() { times+=("$1 $(( SECONDS - stage_start )) s"); stage_start=$SECONDS; }
stage_start=$SECONDS

bash tools/setup-debian.sh
stage setup

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
stage build
(cd build && ctest --output-on-failure -j 4 --timeout 900)
stage tests

# What the editor's page costs, in the standalone program and in the host check, and what its
# moving parts alone cost in a bare view: figures only, a run that fails says why and does not
# fail the tests.
for where in "" --host --floor; do
  ./build/tools/editorcost/editorcost $where || echo "editorcost $where gave no figures (exit $?; see above)"
done
stage editorcost

# Data races: only the test that needs it is built with the thread sanitiser.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRELM_SANITIZE=thread -DBRELM_PLUGIN=OFF
cmake --build build-tsan -j "$jobs" --target brelm_alloc_tests
(cd build-tsan && ctest --output-on-failure -R brelm_alloc_tests)
stage tsan

# Memory errors and undefined behaviour: the unit tests under AddressSanitizer and UBSan, which
# stop at the first finding.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRELM_SANITIZE=address -DBRELM_PLUGIN=OFF
cmake --build build-asan -j "$jobs" --target brelm_tests
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --output-on-failure -R '^brelm_tests$' --timeout 1800)
stage asan

# Every outside input fuzzed for a bounded time (clang build of its own).
bash tools/fuzz.sh
stage fuzz

(IFS=,; echo "stage times: ${times[*]}; total $SECONDS s")
echo "all tests passed"
