// The BMP decoder against the public BMP test suite (good, questionable and bad files), its reference
// pictures, hand-made hostile headers and the inputs the fuzzer once found.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/win32/bmp_decoder.h"
#include "tests/bmp/png_reader.h"

namespace fs = std::filesystem;
using win32x::DecodeBmp;
using win32x::DecodedBitmap;

namespace {

const fs::path kSuite = TORLITH_BMPSUITE_DIR;
const fs::path kRegressions = TORLITH_FUZZ_REGRESSIONS_DIR;

std::vector<std::uint8_t> ReadFile(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

bool Decode(const std::vector<std::uint8_t>& bytes, DecodedBitmap& out, std::string& error) {
    return DecodeBmp(bytes.data(), bytes.size(), out, error);
}

int Channel(DWORD pixel, DWORD mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const DWORD max = mask >> shift;
    return static_cast<int>((((pixel & mask) >> shift) * 255 + max / 2) / max);
}

// R, G, B bytes, top row first, from whatever depth the decoder produced.
std::vector<std::uint8_t> ToRgb(const DecodedBitmap& bmp) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(bmp.width) * bmp.height * 3);
    for (int y = 0; y < bmp.height; ++y) {
        const std::uint8_t* row = bmp.rows.data() + static_cast<std::size_t>(bmp.height - 1 - y) * bmp.stride;
        for (int x = 0; x < bmp.width; ++x) {
            std::uint8_t* px = &rgb[(static_cast<std::size_t>(y) * bmp.width + x) * 3];
            if (bmp.bitsPerPixel <= 8) {
                const int bits = bmp.bitsPerPixel;
                const int bit = x * bits;
                const int index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
                const RGBQUAD q =
                    static_cast<std::size_t>(index) < bmp.colourTable.size() ? bmp.colourTable[index] : RGBQUAD{};
                px[0] = q.rgbRed, px[1] = q.rgbGreen, px[2] = q.rgbBlue;
            } else if (bmp.bitsPerPixel == 24) {
                px[0] = row[3 * x + 2], px[1] = row[3 * x + 1], px[2] = row[3 * x];
            } else {
                const int bytes = bmp.bitsPerPixel / 8;
                DWORD v = 0;
                for (int k = 0; k < bytes; ++k) v |= static_cast<DWORD>(row[bytes * x + k]) << (8 * k);
                px[0] = static_cast<std::uint8_t>(Channel(v, bmp.redMask));
                px[1] = static_cast<std::uint8_t>(Channel(v, bmp.greenMask));
                px[2] = static_cast<std::uint8_t>(Channel(v, bmp.blueMask));
            }
        }
    }
    return rgb;
}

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

#define REQUIRE_SUITE() \
    if (!fs::exists(kSuite)) GTEST_SKIP() << "BMP suite not found at " << kSuite

}  // namespace

// Reference picture of each good file (several encodings share one picture).
TEST(BmpSuite, GoodFilesMatchTheirReferences) {
    REQUIRE_SUITE();
    const std::map<std::string, std::string> reference = {
        {"pal1", "pal1"},         {"pal1bg", "pal1bg"},       {"pal4", "pal4"},
        {"pal4rle", "pal4"},      {"pal8", "pal8"},           {"pal8-0", "pal8"},
        {"pal8os2", "pal8"},      {"pal8rle", "pal8"},        {"pal8topdown", "pal8"},
        {"pal8v4", "pal8"},       {"pal8v5", "pal8"},         {"pal8w124", "pal8w124"},
        {"pal8w125", "pal8w125"}, {"pal8w126", "pal8w126"},   {"pal8nonsquare", "pal8nonsquare-e"},
        {"rgb16", "rgb16"},       {"rgb16-565", "rgb16-565"}, {"rgb16-565pal", "rgb16-565"},
        {"rgb24", "rgb24"},       {"rgb24pal", "rgb24"},
    };
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(kSuite / "g")) {
        const std::string stem = entry.path().stem().string();
        SCOPED_TRACE(stem);
        DecodedBitmap bmp;
        std::string error;
        ASSERT_TRUE(Decode(ReadFile(entry.path()), bmp, error)) << error;
        ExpectConsistent(bmp);
        const auto it = reference.find(stem);
        if (it == reference.end()) continue;
        PngImage png;
        ASSERT_TRUE(ReadPng((kSuite / "html" / (it->second + ".png")).string(), png, error)) << error;
        ASSERT_EQ(bmp.width, png.width);
        ASSERT_EQ(bmp.height, png.height);
        const auto rgb = ToRgb(bmp);
        int worst = 0;
        for (std::size_t i = 0; i < rgb.size(); ++i) worst = std::max(worst, std::abs(rgb[i] - png.rgb[i]));
        // 24-bit pixels are exact; the references of the palette files carry some table entries one step
        // off (42 for 43), and 5- and 6-bit channels may round differently by one.
        EXPECT_LE(worst, bmp.bitsPerPixel == 24 ? 0 : 1);
        ++compared;
    }
    EXPECT_EQ(compared, 20);
}

TEST(BmpSuite, BadFilesAreRefusedWithAReasonOrReadSafely) {
    REQUIRE_SUITE();
    struct Case {
        const char* file;
        bool loads;
        const char* reasonWord;  // a word of the refusal
    };
    // clang-format off
    const Case cases[] = {
        {"badbitcount", false, "bit depth"},      {"badbitssize", true, ""},
        {"baddens1", true, ""},                   {"baddens2", true, ""},
        {"badfilesize", true, ""},                {"badheadersize", false, "header size"},
        {"badpalettesize", false, "colour count"}, {"badplanes", false, "plane"},
        {"badrle", true, ""},                     {"badwidth", false, "width"},
        {"pal8badindex", true, ""},               {"reallybig", false, "too short"},
        {"rletopdown", false, "top-down"},        {"shortfile", false, "too short"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        DecodedBitmap bmp;
        std::string error;
        const bool ok = Decode(ReadFile(kSuite / "b" / (std::string(c.file) + ".bmp")), bmp, error);
        EXPECT_EQ(ok, c.loads) << error;
        if (ok) {
            ExpectConsistent(bmp);
        } else {
            EXPECT_NE(error.find(c.reasonWord), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos);
            EXPECT_TRUE(bmp.rows.empty());
        }
    }
}

TEST(BmpSuite, QuestionableFilesNeverBreakTheDecoder) {
    REQUIRE_SUITE();
    int loaded = 0, refused = 0;
    for (const auto& entry : fs::directory_iterator(kSuite / "q")) {
        SCOPED_TRACE(entry.path().filename().string());
        DecodedBitmap bmp;
        std::string error;
        if (Decode(ReadFile(entry.path()), bmp, error)) {
            ExpectConsistent(bmp);
            ++loaded;
        } else {
            EXPECT_FALSE(error.empty());
            ++refused;
        }
    }
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);  // 2-bit, JPEG and PNG payloads are not ours to read
}

// Every prefix of a file must decode or be refused, never read past the end.
TEST(BmpDecoder, EveryTruncationIsSafe) {
    REQUIRE_SUITE();
    for (const char* name : {"g/pal8rle.bmp", "g/pal4rle.bmp", "g/rgb24.bmp", "g/pal8os2.bmp", "g/rgb16-565.bmp"}) {
        const auto full = ReadFile(kSuite / name);
        for (std::size_t n = 0; n < full.size(); n += (n < 200 ? 1 : 97)) {
            const std::vector<std::uint8_t> part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
            DecodedBitmap bmp;
            std::string error;
            if (Decode(part, bmp, error)) ExpectConsistent(bmp);
        }
    }
}

namespace {

// A 40-byte-header file with the given fields and `pixelBytes` bytes of data after a 2-entry table.
std::vector<std::uint8_t> MakeBmp(std::int32_t width, std::int32_t height, int bits, DWORD compression,
                                  std::size_t pixelBytes) {
    std::vector<std::uint8_t> f(14 + 40 + 8 + pixelBytes, 0);
    auto put32 = [&](std::size_t at, DWORD v) { std::memcpy(&f[at], &v, 4); };
    f[0] = 'B', f[1] = 'M';
    put32(2, static_cast<DWORD>(f.size()));
    put32(10, 14 + 40 + 8);
    put32(14, 40);
    put32(18, static_cast<DWORD>(width));
    put32(22, static_cast<DWORD>(height));
    f[26] = 1;
    f[28] = static_cast<std::uint8_t>(bits);
    put32(30, compression);
    put32(46, 2);
    return f;
}

}  // namespace

TEST(BmpDecoder, HostileSizesAreRefusedWithoutAllocating) {
    struct Case {
        const char* what;
        std::int32_t width, height;
        int bits;
        DWORD compression;
        std::size_t pixelBytes;
    };
    const Case cases[] = {
        {"largest 32-bit picture", 0x7FFFFFFF, 0x7FFFFFFF, 32, BI_RGB, 64},
        {"largest top-down picture", 0x7FFFFFFF, -0x7FFFFFFF - 1, 24, BI_RGB, 64},
        {"RLE8 bomb", 60000, 60000, 8, BI_RLE8, 16},
        {"RLE4 bomb", 1 << 20, 4096, 4, BI_RLE4, 16},
        {"one row short", 16, 16, 24, BI_RGB, 16 * 48 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DecodedBitmap bmp;
        std::string error;
        EXPECT_FALSE(Decode(MakeBmp(c.width, c.height, c.bits, c.compression, c.pixelBytes), bmp, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(bmp.rows.capacity(), 0u);
    }
}

TEST(BmpDecoder, RunLengthEscapesLandWhereTheyPoint) {
    // 8 x 3 RLE8: row 0 = run of 3 × 7 then end of line; delta (2, 1) to (2, 2); absolute 3 bytes; end.
    const std::uint8_t rle[] = {3, 7, 0, 0, 0, 2, 2, 1, 0, 3, 1, 2, 3, 0, 0, 1};
    auto f = MakeBmp(8, 3, 8, BI_RLE8, sizeof rle);
    std::memcpy(&f[62], rle, sizeof rle);
    DecodedBitmap bmp;
    std::string error;
    ASSERT_TRUE(Decode(f, bmp, error)) << error;
    ASSERT_EQ(bmp.stride, 8);
    const std::vector<std::uint8_t> expected = {7, 7, 7, 0, 0, 0, 0, 0,  // bottom row
                                                0, 0, 0, 0, 0, 0, 0, 0,  //
                                                0, 0, 1, 2, 3, 0, 0, 0};
    EXPECT_EQ(bmp.rows, expected);
}

TEST(BmpDecoder, TopDownRowsComeBackBottomUp) {
    auto f = MakeBmp(1, -2, 24, BI_RGB, 8);
    f[62] = 0x11;  // first stored row = top
    f[66] = 0x22;
    DecodedBitmap bmp;
    std::string error;
    ASSERT_TRUE(Decode(f, bmp, error)) << error;
    EXPECT_EQ(bmp.rows[0], 0x22);
    EXPECT_EQ(bmp.rows[4], 0x11);
}

TEST(BmpDecoder, FuzzRegressionsStaySafe) {
    if (!fs::exists(kRegressions)) GTEST_SKIP();
    for (const auto& entry : fs::directory_iterator(kRegressions)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const auto bytes = ReadFile(entry.path());
        DecodedBitmap bmp;
        std::string error;
        if (Decode(bytes, bmp, error))
            ExpectConsistent(bmp);
        else
            EXPECT_FALSE(error.empty());
    }
}
