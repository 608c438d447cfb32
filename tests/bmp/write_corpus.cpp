// Writes our BMP corpus into a folder, one <name>.bmp per file: to look at the files, or to seed a fuzzer.
// Usage: write_corpus <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/bmp/bmp_corpus.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    int written = 0;
    for (const bmpcorpus::CorpusFile& file : bmpcorpus::MakeCorpus()) {
        std::ofstream out(folder / (file.name + ".bmp"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "%s: cannot write %s.bmp\n", argv[0], file.name.c_str());
            return 1;
        }
        ++written;
    }
    std::printf("%d files in %s\n", written, folder.c_str());
    return 0;
}
