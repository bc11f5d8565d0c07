#!/usr/bin/env bash
# Builds the libFuzzer programs (clang, address and undefined-behaviour sanitisers) and runs each
# for a bounded time on its seed corpus. Any crash, hang, leak or broken rule fails the run; the
# input that caused a crash, hang or broken rule is left in build-fuzz/artifacts/ (a leak is
# reported when the run ends, with where the memory was allocated). Inputs that reached new code join the
# seeds in tests/fuzz/corpus/<name>/ (a clean checkout in CI keeps them only for its own run).
#   BRELM_FUZZ_SECONDS  time per program (default 60)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
jobs="${BRELM_JOBS:-4}"
seconds="${BRELM_FUZZ_SECONDS:-60}"
targets=(fuzz_state fuzz_rack_extra fuzz_rack_message fuzz_page_events fuzz_denoise_profile)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRELM_SANITIZE=fuzzer -DBRELM_PLUGIN=OFF
cmake --build build-fuzz -j "$jobs" --target "${targets[@]}"

# Where memory was allocated and freed is kept 8 calls deep (30 by default): ASan walks the stack
# at every allocation, and 8 calls name the product code that asked for it.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1:malloc_context_size=8"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$here/tests/fuzz/ubsan-juce.supp"
rm -rf build-fuzz/artifacts
mkdir -p build-fuzz/artifacts
for t in "${targets[@]}"; do
  # New inputs go to the working corpus in the build folder first.
  work="build-fuzz/corpus/$t"
  mkdir -p "$work"
  echo "== $t for ${seconds} s"
  log="build-fuzz/artifacts/$t.log"
  status=0
  # Leaks are looked for once, when the run ends (LeakSanitizer's report names where the lost
  # memory was allocated, and fails the run): libFuzzer's own search after every input that
  # reaches new code runs that input again and scans the whole heap, a large share of the run.
  # A feature counts as rare while met fewer than 16 times: libFuzzer looks every feature an
  # input reaches up in its list of rare ones, which at its default (255) grows to thousands
  # for programs whose inputs each reach much of JUCE.
  "build-fuzz/tests/fuzz/$t" "$work" "tests/fuzz/corpus/$t" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 -detect_leaks=0 \
    -entropic_feature_frequency_threshold=16 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$t-" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 80 "$log"
    echo "FAIL $t (exit $status)"
    exit 1
  fi
  grep -E '^(#[0-9]+ +DONE|Done|stat::)' "$log" || tail -n 5 "$log"
  # What the run found that reaches code the seeds do not joins the seeds in the tree: libFuzzer's
  # merge adds, from the working corpus, only inputs with new coverage, a small set of them.
  before=$(ls "tests/fuzz/corpus/$t" | wc -l)
  "build-fuzz/tests/fuzz/$t" -merge=1 -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
    "tests/fuzz/corpus/$t" "$work" >"build-fuzz/artifacts/$t-merge.log" 2>&1 \
    || { tail -n 20 "build-fuzz/artifacts/$t-merge.log"; echo "FAIL $t (merge)"; exit 1; }
  echo "seeds of $t: $before, now $(ls "tests/fuzz/corpus/$t" | wc -l)"
  echo "PASS $t"
done
echo "fuzzing passed"
