// Our BMP corpus: files made here, byte by byte, for every kind the decoder reads or refuses, each with what
// decoding it must give. Nothing is read from outside the checkout; write_corpus writes the files to a folder
// (to look at them, or to seed a fuzzer).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bmpcorpus {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

struct Expected {
    bool loads = false;
    std::string reason;  // refused: a word or phrase of the one-line reason
    int width = 0, height = 0, bits = 0;
    std::vector<Rgb> pixels;  // loads: the picture, top row first (empty: only the file's shape is checked)
};

struct CorpusFile {
    std::string name;  // also the file name, without ".bmp"
    std::vector<std::uint8_t> bytes;
    Expected expected;
};

std::vector<CorpusFile> MakeCorpus();

}  // namespace bmpcorpus
