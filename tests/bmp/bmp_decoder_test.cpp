// The BMP decoder against our own corpus (bmp_corpus.cpp): every file that should read gives its picture,
// every file that should be refused is refused with its reason and nothing allocated, every prefix of a
// readable file is read or refused safely; and the inputs the fuzzer once found stay harmless.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/api/bmp_decoder.h"
#include "tests/bmp/bmp_corpus.h"

namespace fs = std::filesystem;
using bmpcorpus::CorpusFile;
using bmpcorpus::Rgb;
using win32host::DecodeBmp;
using win32host::DecodedBitmap;

namespace {

bool Decode(const std::vector<std::uint8_t>& bytes, DecodedBitmap& out, std::string& error) {
    return DecodeBmp(bytes.data(), bytes.size(), out, error);
}

// Scales one masked channel to 0..255, rounding to nearest with the same formula as Expand in the
// corpus, because CheckFile compares colours exactly. Mask 0x7C00 gives shift 10 and max 31, so a
// stored 16 becomes (16 * 255 + 15) / 31 = 132. A zero mask has to return early: the shift loop
// would find no set bit to stop at.
int Channel(DWORD pixel, DWORD mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const DWORD max = mask >> shift;
    return static_cast<int>((((pixel & mask) >> shift) * 255 + max / 2) / max);
}

// The decoded picture as colours, top row first, whatever depth the decoder produced.
std::vector<Rgb> ToRgb(const DecodedBitmap& bmp) {
    std::vector<Rgb> rgb;
    for (int y = 0; y < bmp.height; ++y) {
        // Row 0 of the buffer is the bottom of the picture, so with height 5 the top row (y = 0)
        // is read from stored row 4. Files stored top-down go through the same formula, which
        // holds the decoder to one row order.
        const std::uint8_t* row = bmp.rows.data() + static_cast<std::size_t>(bmp.height - 1 - y) * bmp.stride;
        for (int x = 0; x < bmp.width; ++x) {
            if (bmp.bitsPerPixel <= 8) {
                const int bits = bmp.bitsPerPixel;
                const int bit = x * bits;
                // Pixels are packed from the high bits: at 4 bits, x = 2 starts at bit 8 and is
                // shifted down by 4, x = 3 starts at bit 12 and is shifted by 0.
                const int index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
                // An index past a short table reads as black, matching Lookup in the corpus.
                const RGBQUAD q =
                    static_cast<std::size_t>(index) < bmp.colourTable.size() ? bmp.colourTable[index] : RGBQUAD{};
                rgb.push_back({q.rgbRed, q.rgbGreen, q.rgbBlue});
            } else if (bmp.bitsPerPixel == 24) {
                rgb.push_back({row[3 * x + 2], row[3 * x + 1], row[3 * x]});
            } else {
                const int bytes = bmp.bitsPerPixel / 8;
                DWORD v = 0;
                // The cast comes before the shift because a byte promotes to a signed int, and
                // shifting 0x80 or more by 24 would reach its sign bit.
                for (int k = 0; k < bytes; ++k) v |= static_cast<DWORD>(row[bytes * x + k]) << (8 * k);
                rgb.push_back({static_cast<std::uint8_t>(Channel(v, bmp.redMask)),
                               static_cast<std::uint8_t>(Channel(v, bmp.greenMask)),
                               static_cast<std::uint8_t>(Channel(v, bmp.blueMask))});
            }
        }
    }
    return rgb;
}

// Checks that hold for any accepted input, so they also serve cut and fuzzed files whose picture
// is unknown. The table may be shorter than the depth allows, but neither empty nor longer.
void ExpectConsistent(const DecodedBitmap& bmp) {
    EXPECT_GT(bmp.width, 0);
    EXPECT_GT(bmp.height, 0);
    EXPECT_EQ(bmp.stride % 4, 0);
    EXPECT_GE(bmp.stride, (bmp.width * bmp.bitsPerPixel + 7) / 8);
    EXPECT_EQ(bmp.rows.size(), static_cast<std::size_t>(bmp.stride) * bmp.height);
    if (bmp.bitsPerPixel <= 8) {
        EXPECT_GE(bmp.colourTable.size(), 1u);
        EXPECT_LE(bmp.colourTable.size(), std::size_t{1} << bmp.bitsPerPixel);
    }
}

// Decodes one file and checks it against what the corpus expects; false when it was refused.
bool CheckFile(const CorpusFile& file) {
    DecodedBitmap bmp;
    std::string error;
    const bool ok = Decode(file.bytes, bmp, error);
    EXPECT_EQ(ok, file.expected.loads) << error;
    if (ok != file.expected.loads) return ok;
    if (!ok) {
        EXPECT_NE(error.find(file.expected.reason), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        // Capacity rather than size, since a buffer that was filled and then cleared would still
        // show here.
        EXPECT_EQ(bmp.rows.capacity(), 0u) << "memory was allocated for a refused file";
        return false;
    }
    ExpectConsistent(bmp);
    EXPECT_EQ(bmp.width, file.expected.width);
    EXPECT_EQ(bmp.height, file.expected.height);
    EXPECT_EQ(bmp.bitsPerPixel, file.expected.bits);
    const std::vector<Rgb> picture = ToRgb(bmp);
    EXPECT_EQ(picture.size(), file.expected.pixels.size());
    // The size check above does not stop the test, so the loop stays within the shorter list.
    for (std::size_t i = 0; i < std::min(picture.size(), file.expected.pixels.size()); ++i) {
        const Rgb &a = picture[i], &e = file.expected.pixels[i];
        if (a == e) continue;
        ADD_FAILURE() << "pixel " << i % bmp.width << ", " << i / bmp.width << " (from the top) reads " << int{a.r}
                      << " " << int{a.g} << " " << int{a.b} << ", expected " << int{e.r} << " " << int{e.g} << " "
                      << int{e.b};
        break;
    }
    return true;
}

const std::vector<CorpusFile>& Corpus() {
    static const std::vector<CorpusFile> corpus = bmpcorpus::MakeCorpus();
    return corpus;
}

}  // namespace

TEST(BmpCorpus, EveryFileReadsAsItShouldOrIsRefusedWithItsReason) {
    int read = 0, refused = 0;
    for (const CorpusFile& file : Corpus()) {
        SCOPED_TRACE(file.name);
        if (CheckFile(file))
            ++read;
        else
            ++refused;
    }
    // Lower bounds, so that a corpus that lost many of its files cannot pass unnoticed.
    EXPECT_GT(read, 40);
    EXPECT_GT(refused, 30);
}

TEST(BmpCorpus, NamesAreUniqueFileNames) {
    std::set<std::string> names;
    for (const CorpusFile& file : Corpus()) {
        EXPECT_TRUE(names.insert(file.name).second) << file.name;
        EXPECT_EQ(file.name.find_first_of("/ "), std::string::npos) << file.name;
    }
}

// Every prefix of a readable file is read or refused; under the sanitizers nothing is read past the end.
TEST(BmpCorpus, EveryTruncationIsSafe) {
    for (const CorpusFile& file : Corpus()) {
        if (!file.expected.loads) continue;
        SCOPED_TRACE(file.name);
        const auto& full = file.bytes;
        // Steps through every length up to 300, then by 61, which is odd and so shifts the cut
        // against the 4-byte row padding each time.
        for (std::size_t n = 0; n < full.size(); n += (n < 300 ? 1 : 61)) {
            // The prefix gets its own allocation; inside the full file, a read past n would land
            // on valid bytes and go undetected.
            const std::vector<std::uint8_t> part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
            DecodedBitmap bmp;
            std::string error;
            if (Decode(part, bmp, error))
                ExpectConsistent(bmp);
            else
                EXPECT_FALSE(error.empty());
        }
    }
}

TEST(BmpDecoder, FuzzRegressionsStaySafe) {
    const fs::path regressions = TORLITH_FUZZ_REGRESSIONS_DIR;
    // Must be fatal, as directory_iterator throws on a missing folder.
    ASSERT_TRUE(fs::exists(regressions)) << regressions;
    for (const auto& entry : fs::directory_iterator(regressions)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream f(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
        DecodedBitmap bmp;
        std::string error;
        if (Decode(bytes, bmp, error))
            ExpectConsistent(bmp);
        else
            EXPECT_FALSE(error.empty());
    }
}
