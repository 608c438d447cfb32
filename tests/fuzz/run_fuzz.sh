#!/usr/bin/env bash
# Fuzzes the BMP decoder for a bounded time, seeded with the BMP suite and the kept regressions.
# Usage: tests/fuzz/run_fuzz.sh [seconds=60] [build-dir=build/fuzz]
# Exits 0 when clang is missing (nothing to do) or no crash was found; a crashing input is copied into
# tests/fuzz/regressions/ (replayed by the bmp_decoder_tests unit test) and the script exits 1.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
seconds="${1:-60}"
build="${2:-$root/build/fuzz}"
if ! command -v clang++ >/dev/null 2>&1; then
  echo "run_fuzz.sh: clang++ not found, fuzzing skipped"
  exit 0
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DTORLITH_FUZZ=ON -DTORLITH_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_bmp -j2 >/dev/null
corpus="$build/fuzz_bmp_corpus"
artifacts="$build/fuzz_bmp_artifacts"
mkdir -p "$corpus" "$artifacts"
suite="$root/../shared/testdata/bmpsuite"
if [ -d "$suite" ]; then cp -n "$suite"/*/*.bmp "$corpus"/ 2>/dev/null || true; fi
cp -n "$here"/regressions/* "$corpus"/ 2>/dev/null || true
rm -f "$artifacts"/*
status=0
"$build/tests/fuzz/fuzz_bmp" "$corpus" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=1024 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 || status=$?
found=0
for f in "$artifacts"/*; do
  [ -e "$f" ] || continue
  name="$(basename "$f")"
  cp "$f" "$here/regressions/$name"
  echo "run_fuzz.sh: kept $name in tests/fuzz/regressions/"
  found=1
done
if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then exit 1; fi
echo "run_fuzz.sh: no crash in ${seconds}s"
