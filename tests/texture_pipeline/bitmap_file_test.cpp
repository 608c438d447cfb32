// GetRGBBitmapFromBMP on pictures of every depth, its size rules and messages, and the media search.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/texture_pipeline/fakes.h"
#include "texture/bitmap_file.h"
#include "texture/media_search.h"

using fake::Image;
using fake::LogCapture;

namespace {

// A BMP of any depth with `tableEntries` colours (entry i = (i, 2i, 3i)) and rows filled with `fill`.
std::vector<BYTE> AnyBmp(LONG width, LONG height, int bits, int tableEntries, BYTE fill) {
    // BMP rows are padded to 4 bytes: 4 pixels of 4 bits are 16 bits, rounded up to 32, so the
    // stride is 4.
    const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    // 54 bytes are the 14-byte file header and the 40-byte info header; the colour table of 4
    // bytes an entry and the rows follow. The fill covers everything at first, so headers and
    // table are cleared before they are written.
    std::vector<BYTE> f(54 + 4 * tableEntries + stride * height, fill);
    // Offsets such as 2 and 10 are not aligned for a DWORD, so the value is copied bytewise. It
    // lands in host order, which must be little-endian as in the format.
    auto put32 = [&](std::size_t at, DWORD v) { std::memcpy(&f[at], &v, 4); };
    std::memset(f.data(), 0, 54 + 4 * tableEntries);
    f[0] = 'B', f[1] = 'M';
    put32(2, static_cast<DWORD>(f.size()));
    put32(10, static_cast<DWORD>(54 + 4 * tableEntries));
    put32(14, 40);
    put32(18, static_cast<DWORD>(width));
    put32(22, static_cast<DWORD>(height));
    // Planes and bit count are 16-bit fields; their high bytes stay 0 from the clearing above.
    f[26] = 1;
    f[28] = static_cast<BYTE>(bits);
    put32(46, static_cast<DWORD>(tableEntries));
    for (int i = 0; i < tableEntries; ++i) {
        f[54 + 4 * i] = static_cast<BYTE>(3 * i);  // blue
        f[55 + 4 * i] = static_cast<BYTE>(2 * i);
        f[56 + 4 * i] = static_cast<BYTE>(i);  // red
    }
    return f;
}

// The pictures are registered once for the suite and loaded by name in the tests. `stored` keeps
// the picture behind P24 so that loaded bytes can be compared with it.
class BitmapFile : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Red holds the column, green the row and blue their XOR, so a flipped row or a swapped
        // channel changes the bytes.
        Image picture(256, 256);
        for (LONG y = 0; y < 256; ++y)
            for (LONG x = 0; x < 256; ++x)
                picture.Set(x, y, static_cast<BYTE>(x), static_cast<BYTE>(y), static_cast<BYTE>(x ^ y));
        stored = new Image(picture);
        fake::RegisterBitmap("P24", fake::BmpFile(picture));
        fake::RegisterBitmap("P4", AnyBmp(4, 2, 4, 16, 0x3A));  // pixels alternate indices 3 and 10
        // 4 bits call for 16 colours but the table has 12. The pixels use indices 1 and 2, which
        // lie inside it.
        fake::RegisterBitmap("P4SHORT", AnyBmp(4, 2, 4, 12, 0x12));
        fake::RegisterBitmap("P1", AnyBmp(8, 8, 1, 2, 0));
        fake::RegisterBitmap("P16", AnyBmp(8, 8, 16, 0, 0));
        fake::RegisterBitmap("P32", AnyBmp(8, 8, 32, 0, 0));
        std::vector<BYTE> twoPlanes = fake::BmpFile(picture);
        twoPlanes[26] = 2;  // biPlanes
        fake::RegisterBitmap("PBAD", twoPlanes);
    }
    static Image* stored;

    // The size is input and output: 0 by 0 asks for the stored size, and the loader writes back
    // what it delivered. bmBits starts null, which the refusal test relies on.
    static BITMAP Request(LONG width, LONG height) {
        BITMAP b{};
        b.bmWidth = width;
        b.bmHeight = height;
        b.bmPlanes = 1;
        return b;
    }
};
Image* BitmapFile::stored = nullptr;

}  // namespace

TEST_F(BitmapFile, StoredSizeCopiesRowsUnchanged) {
    BITMAP image = Request(0, 0);
    PALETTEENTRY palette[256];
    // Starts at -1 to show that a 24-bit picture, which has no table, writes 0.
    int count = -1;
    ASSERT_EQ(GetRGBBitmapFromBMP("P24", &image, palette, &count), 1);
    EXPECT_EQ(image.bmWidth, 256);
    EXPECT_EQ(image.bmHeight, 256);
    EXPECT_EQ(image.bmWidthBytes, 768);
    EXPECT_EQ(image.bmBitsPixel, 24);
    EXPECT_EQ(count, 0);
    // Both buffers hold their rows bottom-up with a stride of 768, so they must match byte for
    // byte.
    EXPECT_EQ(std::memcmp(image.bmBits, stored->bytes.data(), stored->bytes.size()), 0);
    FreeBitmapBits(&image);
    EXPECT_EQ(image.bmBits, nullptr);
}

TEST_F(BitmapFile, HalfSizeAveragesBlocks) {
    BITMAP image = Request(128, 128);
    ASSERT_EQ(GetRGBBitmapFromBMP("P24", &image, nullptr, nullptr), 1);
    // Buffer row 0, column 0 averages source columns 0-1 of buffer rows 0-1 (picture rows 255 and 254).
    const BYTE* p = static_cast<const BYTE*>(image.bmBits);
    // The fraction is dropped, not rounded: 0.5 gives 0 and 254.5 gives 254.
    EXPECT_EQ(p[2], 0);    // red: (0 + 1 + 0 + 1) / 4
    EXPECT_EQ(p[1], 254);  // green: (255 + 255 + 254 + 254) / 4 = 254.5
    FreeBitmapBits(&image);
}

TEST_F(BitmapFile, FourBitPicturesComeWithTheirTable) {
    BITMAP image = Request(0, 0);
    PALETTEENTRY palette[256];
    int count = 0;
    ASSERT_EQ(GetRGBBitmapFromBMP("P4", &image, palette, &count), 1);
    EXPECT_EQ(count, 16);
    EXPECT_EQ(palette[10].peRed, 10);
    EXPECT_EQ(palette[10].peGreen, 20);
    EXPECT_EQ(palette[10].peBlue, 30);
    // Entry i has red i, so the red byte of an expanded pixel, at offset 2 and then 5, shows the
    // index it came from.
    const BYTE* p = static_cast<const BYTE*>(image.bmBits);
    EXPECT_EQ(p[2], 3);   // left pixel from the high nibble: index 3
    EXPECT_EQ(p[5], 10);  // then index 10
    FreeBitmapBits(&image);

    // Opened after the first load, so the text holds only what the short table causes.
    LogCapture log;
    image = Request(0, 0);
    ASSERT_EQ(GetRGBBitmapFromBMP("P4SHORT", &image, palette, &count), 1);
    EXPECT_EQ(log.text, "PaletteFromBitmap : nColors should have been 16\n");
    // The count is the 16 that the depth calls for, not the 12 in the file.
    EXPECT_EQ(count, 16);
    FreeBitmapBits(&image);
}

TEST_F(BitmapFile, Refusals) {
    struct Case {
        const char* what;
        const char* name;
        LONG width, height;
        const char* message;
    };
    // 4096 is a power of two, so it gets as far as the size limit. The negative request is the
    // lowest LONG, whose bit pattern has a single bit set, so a bare bit test would take it for a
    // power of two.
    const Case cases[] = {
        {"not a power of two", "P24", 100, 64, "GetRGBBitmapFromBMP : Texture dimensions must be a power of two\n"},
        {"negative request", "P24", -2147483647 - 1, 64,
         "GetRGBBitmapFromBMP : Texture dimensions must be a power of two\n"},
        {"too large", "P24", 4096, 4096, "GetRGBBitmapFromBMP : Requested size is too large (4096 * 4096)\n"},
        {"1 bit", "P1", 0, 0, "GetRGBBitmapFromBMP : 1 bpp bitmaps not supported\n"},
        {"16 bits", "P16", 0, 0, "GetRGBBitmapFromBMP : 16 bpp bitmaps not supported\n"},
        {"32 bits", "P32", 0, 0, "GetRGBBitmapFromBMP : 32 bpp bitmaps not supported\n"},
        {"nowhere", "NOT_THERE", 0, 0, "GetRGBBitmapFromBMP : File NOT_THERE not found\n"},
        {"unreadable", "PBAD", 0, 0,
         "GetRGBBitmapFromBMP : File PBAD not found\n"
         "GetRGBBitmapFromBMP : PBAD: not a valid BMP: bad plane count 2 (must be 1)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        BITMAP image = Request(c.width, c.height);
        EXPECT_EQ(GetRGBBitmapFromBMP(c.name, &image, nullptr, nullptr), 0);
        EXPECT_EQ(log.text, c.message);
        EXPECT_EQ(image.bmBits, nullptr);
    }
    LogCapture log;
    PALETTEENTRY palette[256];
    BITMAP image = Request(0, 0);
    // Palette and count go together: both null is accepted above, a palette without a count is
    // refused.
    EXPECT_EQ(GetRGBBitmapFromBMP("P24", &image, palette, nullptr), 0);
    EXPECT_EQ(log.text, "GetRGBBitmapFromBMP : Bad parameters\n");
}

TEST(MediaSearch, CandidatesLongerThanTheBufferAreSkipped) {
    char path[kMediaPathSize];
    const std::string longName(300, 'a');
    EXPECT_EQ(FindMediaFile(longName.c_str(), "MEDIA\\", path), DDERR_NOTFOUND);
    EXPECT_STREQ(path, "");  // never a cut-down name

    // The name itself is tried; a search path that makes the next candidate too long is skipped.
    const std::string dir(250, 'd');
    // Directory, separator and name come to 250 + 1 + 11 = 262 characters.
    setenv("D3DPATH", dir.c_str(), 1);
    EXPECT_EQ(FindMediaFile("missing.bmp", "MEDIA\\", path), DDERR_NOTFOUND);
    EXPECT_STREQ(path, "missing.bmp");
    unsetenv("D3DPATH");
}

TEST(MediaSearch, FindsAFileAlongTheSearchPath) {
    const std::string dir = ::testing::TempDir() + "torlith_media";
    std::string command = "mkdir -p " + dir;
    ASSERT_EQ(std::system(command.c_str()), 0);
    // An empty file is enough, since the search looks only for its presence.
    std::FILE* f = std::fopen((dir + "/found.bmp").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    setenv("D3DPATH", dir.c_str(), 1);
    char path[kMediaPathSize];
    EXPECT_EQ(FindMediaFile("found.bmp", "MEDIA\\", path), 0);
    // The result is joined with a backslash although the file was created with a slash, so
    // FileExists has to treat both as separators.
    EXPECT_EQ(std::string(path), dir + "\\found.bmp");
    EXPECT_TRUE(FileExists(path));
    EXPECT_FALSE(FileExists("no_such_file.bmp"));
    // The environment belongs to the whole process, so the path would otherwise steer later
    // searches.
    unsetenv("D3DPATH");
}
