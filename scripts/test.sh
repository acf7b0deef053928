#!/usr/bin/env bash
# Builds Lumora with sanitizers and warnings as errors, then runs every test offscreen, and the tests
# labelled "window" (the desktop window, web pages, popovers, several windows) once more in a virtual
# X display.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/deps.sh
scripts/checks.sh

jobs=${LUMORA_JOBS:-$(nproc)}
# The test trees compile quickly, to fit a two-core machine: each target's files in batches of eight
# (a unity build: most of a compile is reading the same headers, now read once a batch, so a file's
# private helpers need names of their own within its target), and with line tables only (-g1: the
# sanitizers' reports name every file and line with them; full debug information costs a quarter of
# each compile). A tree for a debugger is configured apart.
quick_build=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug "${quick_build[@]}" \
  -DLUMORA_SANITIZE=ON -DLUMORA_WERROR=ON -DLUMORA_BENCH=ON >/dev/null
cmake --build build/test -j "$jobs"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
# use_tls=0: GCC 12's leak checker crashes ("Tracer caught signal 11") while scanning the dynamic
# thread-local storage of a process that has loaded many shared libraries (Qt plugins, libcurl's).
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0:use_tls=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# What a failed program said about why, after the run's output (a CI log may keep only its ends).
tests_in() { ctest --test-dir "$1" --output-on-failure -j "$jobs" "${@:2}" || { scripts/failure-digest.sh "$1"; return 1; }; }
tests_in build/test -LE 'fuzz|window'
# The same programs in a real window: each test labelled "window" sets QT_QPA_PLATFORM=xcb itself.
# One display for the run; 24-bit colour, as the web engine's GL surfaces want. intercept_strndup=0:
# the X keyboard library copies names with strndup from buffers that hold exactly the bound, which
# the sanitizer's strict string check reads past. detect_leaks=0: the offscreen run checks the same
# code for leaks; here the GL driver the X platform loads (and unloads) leaves the dynamic loader's
# blocks, which the checker cannot even name. A session bus, as a desktop has (dbus-run-session): the
# first window's accessibility bridge asks for one, and without it libdbus forks to start one; under
# AddressSanitizer that child can wait forever on an allocator lock a worker thread held at the fork.
ASAN_OPTIONS="$ASAN_OPTIONS:intercept_strndup=0:detect_leaks=0" xvfb-run -a -s '-screen 0 1280x1024x24' \
  dbus-run-session -- ctest --test-dir build/test --output-on-failure -j "$jobs" -L window ||
  { scripts/failure-digest.sh build/test; exit 1; }

# The speech engine's and the speech front end's threads under ThreadSanitizer: only those and their
# tests, in a tree of their own (the sanitizer cannot share a build with AddressSanitizer).
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${quick_build[@]}" -DLUMORA_TSAN=ON \
  -DLUMORA_WERROR=ON -DLUMORA_BENCH=OFF >/dev/null
cmake --build build/tsan -j "$jobs"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp" tests_in build/tsan

# The fuzz targets need clang's libFuzzer: their own tree, each run for a fixed time. Clang 16: the
# app side's readers use std::expected, which clang 14 cannot compile with libstdc++ 12.
# Each target runs LUMORA_FUZZ_SECONDS (15 here, to keep the run short on a two-core CI machine:
# the seeds and a short search catch what a change breaks). Search longer away from CI, e.g.
#   LUMORA_FUZZ_SECONDS=600 scripts/test.sh
# or, in a built tree: ctest --test-dir build/fuzz-clang16 -L fuzz after configuring it with
# -DLUMORA_FUZZ_SECONDS=600 (fuzz/CMakeLists.txt's own default is 60).
if [ -f fuzz/CMakeLists.txt ]; then
  CC=clang-16 CXX=clang++-16 cmake -S . -B build/fuzz-clang16 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${quick_build[@]}" \
    -DLUMORA_FUZZ=ON -DBUILD_TESTING=ON -DLUMORA_FUZZ_SECONDS="${LUMORA_FUZZ_SECONDS:-15}" >/dev/null
  cmake --build build/fuzz-clang16 -j "$jobs"
  tests_in build/fuzz-clang16 -L fuzz
fi
