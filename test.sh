#!/usr/bin/env bash
# Builds everything and passes every test: unit and end-to-end tests, the unit tests and a subset of the
# end-to-end tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and a bounded fuzzing run of the
# BMP decoder, the picture paths, the machine-file and input-script parsers and the command-line options.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-packages.sh cmake ninja-build g++ libgtest-dev libbenchmark-dev python3 python3-pil zlib1g-dev \
  libfreetype-dev fonts-dejavu-core clang clang-format libclang-rt-14-dev libsdl2-dev libx11-dev xvfb xdotool x11-utils \
  openbox xfonts-base desktop-file-utils man-db dpkg-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libepoxy-dev \
  libpng-dev libstb-dev imagemagick openimageio-tools libsquish-dev

# Each build holds the checkout's build lock (scripts/build-lock.sh), so a ./run.sh started meanwhile waits.
scripts/build-lock.sh cmake --workflow --preset release
scripts/build-lock.sh cmake --workflow --preset asan

# The sanitizer build holds the fuzz targets too; a crashing input fails the run and is kept as a regression
# file.
tests/fuzz/run_fuzz.sh "${TORLITH_FUZZ_SECONDS:-70}" build/asan
echo "All tests passed."
