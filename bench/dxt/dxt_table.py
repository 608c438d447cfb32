#!/usr/bin/env python3
"""Turns dxt_bench's JSON output into one Markdown table per block format: a row a picture, for each coder its
PSNR and megapixels per CPU-second, and for the fast mode its margin over stb_dxt's high-quality mode.

Usage: build/release/bench/dxt/dxt_bench --benchmark_format=json > dxt.json; bench/dxt/dxt_table.py dxt.json
"""
import json
import sys


def main():
    results = {}
    for bench in json.load(open(sys.argv[1]))["benchmarks"]:
        target, coder, picture = bench["name"].split("/")[:3]
        results.setdefault(target, {}).setdefault(picture, {})[coder] = (bench["PSNR"], bench["items_per_second"] / 1e6)
    order = ["careful", "fast", "stb", "stb_highqual", "squish"]
    for target, pictures in results.items():
        coders = [c for c in order if any(c in row for row in pictures.values())]
        margin = "fast" in coders and "stb_highqual" in coders
        print("\n%s (PSNR dB / Mpixel per CPU-second)\n" % target)
        print("| picture | " + " | ".join(coders) + (" | fast − stb HQ |" if margin else " |"))
        print("|---" * (len(coders) + 1 + margin) + "|")
        for picture in sorted(pictures, key=lambda p: (p == "all", p)):
            row = pictures[picture]
            cells = ["%.2f / %.1f" % row[c] if c in row else "" for c in coders]
            if margin:
                cells.append("%+.2f dB, %.0f %% speed" % (row["fast"][0] - row["stb_highqual"][0],
                                                         100 * row["fast"][1] / row["stb_highqual"][1]))
            print("| %s | %s |" % ("**all**" if picture == "all" else picture, " | ".join(cells)))


if __name__ == "__main__":
    main()
