#!/usr/bin/env bash
# Installs what is needed, builds everything with warnings as errors and runs
# every test; then builds everything again with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings as errors as well, and runs every test
# once more, the fuzz targets (built there with clang's fuzzing engine) over
# their seed corpora among them. A build that finds no tests fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

# Line tables are all a failing test's backtrace needs; the full debug info
# of -g costs a fifth of the compile time of the optimised build.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKW_WERROR=ON \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
cmake --build build -j"$jobs"
(cd build && ctest --no-tests=error --output-on-failure -j"$jobs" --timeout 600)

# One sanitizer build serves the tests and the fuzz targets: built by clang,
# each fuzz target carries the fuzzing engine and ctest runs it over its
# corpus once.
if [ "${KW_SKIP_SANITIZE:-0}" != "1" ]; then
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKW_SANITIZE=ON -DKW_WERROR=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  cmake --build build-asan -j"$jobs"
  # A freed block stays poisoned in a quarantine of 32 MB instead of 256: a
  # use of memory freed moments before is still caught, and the tests that
  # allocate page after page no longer spend a third of their time faulting
  # in fresh memory.
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=32 ctest --no-tests=error --output-on-failure -j"$jobs" --timeout 1200)
fi
