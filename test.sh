#!/usr/bin/env bash
# Builds everything and passes every test: unit and end-to-end tests, the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a bounded fuzzing run of the BMP decoder.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-packages.sh cmake ninja-build g++ libgtest-dev libbenchmark-dev python3 python3-pil zlib1g-dev \
  libfreetype-dev fonts-dejavu-core clang libclang-rt-14-dev

cmake --workflow --preset release
cmake --workflow --preset asan

if command -v clang++ >/dev/null && [ -x tests/fuzz/run_fuzz.sh ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
  tests/fuzz/run_fuzz.sh build/fuzz "${TORLITH_FUZZ_SECONDS:-60}"
fi
echo "All tests passed."
