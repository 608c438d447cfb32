#!/usr/bin/env bash
# Fuzzes the BMP decoder, the picture paths from a file, the machine-file parser, the input-script parser, the
# shell's command-line options and the converter's DDS reader and picture reading for a bounded time in all,
# each seeded with the project's own files and its kept regressions.
# Usage: tests/fuzz/run_fuzz.sh [seconds=70] [build-dir=build/fuzz]  (the test command passes build/asan)
# The seconds are shared out: two parts each to the BMP decoder and the picture paths, one to each other target.
# Exits 0 when clang is missing (nothing to do) or no crash was found; a crashing input is copied into
# tests/fuzz/regressions/ (the BMP decoder's) or its subfolder of the target's name (replayed by the unit
# tests) and the script exits 1.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
seconds="${1:-70}"
build="${2:-$root/build/fuzz}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"  # the picture target works in a folder of its own
if ! command -v clang++ >/dev/null 2>&1; then
  echo "run_fuzz.sh: clang++ not found, fuzzing skipped"
  exit 0
fi
targets=(bmp picture machine script options dds png)
declare -A parts=([bmp]=2 [picture]=2 [machine]=1 [script]=1 [options]=1 [dds]=1 [png]=1)
declare -A seeds=(
  [bmp]="$root/resources $here/regressions"
  [picture]="$root/resources $here/regressions $here/regressions/picture"
  [machine]="$root/tests/machines $here/regressions/machine"
  [script]="$here/seeds/script $here/regressions/script"
  [options]="$here/seeds/options $here/regressions/options"
  [dds]="$here/seeds/dds $here/regressions/dds"
  [png]="$here/seeds/png $here/regressions/png"
)

# A build that has the fuzz targets already (the sanitizer preset's) is used as it is; else one of their own.
if ! grep -qs '^TORLITH_FUZZ:BOOL=ON' "$build/CMakeCache.txt"; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" -DTORLITH_FUZZ=ON \
    -DTORLITH_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target "${targets[@]/#/fuzz_}" -j2 >/dev/null

total_parts=0
for t in "${targets[@]}"; do total_parts=$((total_parts + parts[$t])); done
status=0
found=0
for t in "${targets[@]}"; do
  time=$((seconds * parts[$t] / total_parts))
  [ "$time" -ge 1 ] || time=1
  corpus="$build/corpus/$t"
  artifacts="$build/artifacts/$t"
  mkdir -p "$corpus" "$artifacts"
  rm -f "$artifacts"/*
  for dir in ${seeds[$t]}; do
    [ -d "$dir" ] || continue
    find "$dir" -maxdepth 1 -type f ! -name README.md -exec cp -n {} "$corpus"/ \;
  done
  log="$build/fuzz_$t.log"
  run_status=0
  "$build/tests/fuzz/fuzz_$t" "$corpus" -max_total_time="$time" -max_len=65536 -rss_limit_mb=2048 -timeout=120 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 >"$log" 2>&1 || run_status=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  echo "run_fuzz.sh: fuzz_$t: ${runs:-?} runs in ${time}s"
  if [ "$run_status" -ne 0 ]; then
    status=1
    tail -n 40 "$log"
  fi
  for f in "$artifacts"/*; do
    [ -e "$f" ] || continue
    name="$(basename "$f")"
    kept="$here/regressions"
    [ "$t" = bmp ] || kept="$here/regressions/$t"
    cp "$f" "$kept/$name"
    echo "run_fuzz.sh: kept $name in ${kept#"$root"/}/"
    found=1
  done
done
if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then exit 1; fi
echo "run_fuzz.sh: no crash in ${seconds}s"
