#!/usr/bin/env bash
# Installs what is needed, builds everything with warnings as errors and runs
# every test; then the same tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer; with clang installed, the fuzz targets once
# more, built with its fuzzing engine, over their seed corpora. A build that
# finds no tests fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKW_WERROR=ON
cmake --build build -j"$jobs"
(cd build && ctest --no-tests=error --output-on-failure -j"$jobs" --timeout 600)

if [ "${KW_SKIP_SANITIZE:-0}" != "1" ]; then
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKW_SANITIZE=ON -DKW_WERROR=ON
  cmake --build build-asan -j"$jobs"
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --no-tests=error --output-on-failure -j"$jobs" --timeout 1200)
fi

# The fuzz targets built by clang with its fuzzing engine and the sanitizers,
# each run once over its seed corpus (the other builds run them through a
# plain main).
if [ "${KW_SKIP_FUZZ:-0}" != "1" ] && command -v clang++ >/dev/null 2>&1; then
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DKW_SANITIZE=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  cmake --build build-fuzz -j"$jobs" --target fuzz_all
  (cd build-fuzz && ctest --no-tests=error --output-on-failure -R '^fuzz_' -j"$jobs" --timeout 600)
elif [ "${KW_SKIP_FUZZ:-0}" != "1" ]; then
  echo "test.sh: clang++ not found, so the fuzz targets ran over their corpora only through the plain builds above" >&2
fi
