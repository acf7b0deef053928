#!/usr/bin/env bash
# Builds Lumora with sanitizers and warnings as errors, then runs every test offscreen.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/deps.sh
scripts/checks.sh

jobs=${LUMORA_JOBS:-$(nproc)}
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DLUMORA_SANITIZE=ON -DLUMORA_WERROR=ON -DLUMORA_BENCH=ON >/dev/null
cmake --build build/test -j "$jobs"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
# use_tls=0: GCC 12's leak checker crashes ("Tracer caught signal 11") while scanning the dynamic
# thread-local storage of a process that has loaded many shared libraries (Qt plugins, libcurl's).
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0:use_tls=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build/test --output-on-failure -j "$jobs" -LE fuzz

# The speech engine's and the speech front end's threads under ThreadSanitizer: only those and their
# tests, in a tree of their own (the sanitizer cannot share a build with AddressSanitizer).
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMORA_TSAN=ON -DLUMORA_WERROR=ON \
  -DLUMORA_BENCH=OFF >/dev/null
cmake --build build/tsan -j "$jobs"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" ctest --test-dir build/tsan --output-on-failure -j "$jobs"

# The fuzz targets need clang's libFuzzer: their own tree, each run for a fixed time. Clang 16: the
# app side's readers use std::expected, which clang 14 cannot compile with libstdc++ 12.
# Each target runs LUMORA_FUZZ_SECONDS (15 here, to keep the run short on a two-core CI machine:
# the seeds and a short search catch what a change breaks). Search longer away from CI, e.g.
#   LUMORA_FUZZ_SECONDS=600 scripts/test.sh
# or, in a built tree: ctest --test-dir build/fuzz-clang16 -L fuzz after configuring it with
# -DLUMORA_FUZZ_SECONDS=600 (fuzz/CMakeLists.txt's own default is 60).
if [ -f fuzz/CMakeLists.txt ]; then
  CC=clang-16 CXX=clang++-16 cmake -S . -B build/fuzz-clang16 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLUMORA_FUZZ=ON -DBUILD_TESTING=ON -DLUMORA_FUZZ_SECONDS="${LUMORA_FUZZ_SECONDS:-15}" >/dev/null
  cmake --build build/fuzz-clang16 -j "$jobs"
  ctest --test-dir build/fuzz-clang16 --output-on-failure -j "$jobs" -L fuzz
fi
