/*
 * Checks how GetPixelFormatInfo turns channel masks into widths, shifts and losses, and that
 * CountBits counts set bits. The table test passes all output pointers; the later ones pass only
 * those they look at, so null outputs must be accepted too. Outputs that may stay unwritten start
 * at 0xEE, which tells them apart from a written 0.
 */
#include <gtest/gtest.h>

#include "fake_surface.h"
#include "test_support.h"
#include "texture/toolkit_algorithms.h"

namespace {

struct FormatCase {
    const char* name;
    DDPIXELFORMAT format;
    // Indexed red, green, blue, alpha. The loss is 8 minus the width: mask 0x07E0 has 6 bits from
    // bit 5 up, so 6, 5 and 2.
    BYTE bits[4], shift[4], loss[4];
};

// 0xEE marks a shift the function leaves as the caller had it (zero masks).
const FormatCase kFormats[] = {
    {"565", Rgb(16, 0xF800, 0x07E0, 0x001F), {5, 6, 5, 0}, {11, 5, 0, 0}, {3, 2, 3, 0}},
    {"1555", Rgb(16, 0x7C00, 0x03E0, 0x001F, 0x8000), {5, 5, 5, 1}, {10, 5, 0, 15}, {3, 3, 3, 7}},
    {"4444", Rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000), {4, 4, 4, 4}, {8, 4, 0, 12}, {4, 4, 4, 4}},
    {"8888", Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), {8, 8, 8, 8}, {16, 8, 0, 24}, {0, 0, 0, 0}},
    {"332", Rgb(8, 0xE0, 0x1C, 0x03), {3, 3, 2, 0}, {5, 2, 0, 0}, {5, 5, 6, 0}},
    {"L8", Rgb(8, 0xFF, 0, 0), {8, 0, 0, 0}, {0, 0xEE, 0xEE, 0}, {0, 8, 8, 0}},
};

TEST(PixelFormat, ChannelWidthsShiftsAndLosses) {
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.name);
        // Only the shifts need a preset: a zero mask still writes its width and loss.
        BYTE bits[4], shift[4] = {0xEE, 0xEE, 0xEE, 0xEE}, loss[4];
        GetPixelFormatInfo(&c.format, &bits[0], &bits[1], &bits[2], &bits[3], &shift[0], &shift[1], &shift[2],
                           &shift[3], &loss[0], &loss[1], &loss[2], &loss[3]);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(bits[i], c.bits[i]) << "channel " << i;
            EXPECT_EQ(shift[i], c.shift[i]) << "channel " << i;
            EXPECT_EQ(loss[i], c.loss[i]) << "channel " << i;
        }
    }
    // Red 200 in 565 packs as 25 << 11.
    EXPECT_EQ((200 >> 3) << 11, 25 << 11);
}

TEST(PixelFormat, AlphaFlagWithZeroMaskLeavesTheShift) {
    DDPIXELFORMAT format = Rgb(16, 0xF800, 0x07E0, 0x001F);
    // The flag is on but the mask is 0, so there is no lowest set bit to take a shift from.
    format.dwFlags |= DDPF_ALPHAPIXELS;
    BYTE bits = 0xEE, shift = 0xEE, loss = 0xEE;
    GetPixelFormatInfo(&format, nullptr, nullptr, nullptr, &bits, nullptr, nullptr, nullptr, &shift, nullptr, nullptr,
                       nullptr, &loss);
    EXPECT_EQ(bits, 0);
    EXPECT_EQ(loss, 8);
    EXPECT_EQ(shift, 0xEE);
}

TEST(PixelFormat, NoAlphaFlagWritesAlphaZeroWhateverTheMask) {
    DDPIXELFORMAT format = Rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000);
    // The mask 0xF000 stays in place, so the flag alone decides; the loss is then 0, not 8.
    format.dwFlags &= ~DDPF_ALPHAPIXELS;
    BYTE bits = 0xEE, shift = 0xEE, loss = 0xEE;
    GetPixelFormatInfo(&format, nullptr, nullptr, nullptr, &bits, nullptr, nullptr, nullptr, &shift, nullptr, nullptr,
                       nullptr, &loss);
    EXPECT_EQ(bits, 0);
    EXPECT_EQ(shift, 0);
    EXPECT_EQ(loss, 0);
}

TEST(PixelFormat, MissingFormatIsReportedAndNothingWritten) {
    DebugCapture log;
    BYTE red = 0xEE;
    GetPixelFormatInfo(nullptr, &red);
    EXPECT_EQ(red, 0xEE);
    EXPECT_EQ(log.Text(), "GetPixelFormatInfo : PixelFormat pointer is NULL\n");
}

TEST(PixelFormat, CountBits) {
    const struct {
        DWORD value;
        int bits;
    } cases[] = {{0, 0}, {1, 1}, {0x80000000u, 1}, {0xFFFFFFFFu, 32}, {0xF800, 5}, {0x07E0, 6}, {0x12345678, 13}};
    for (const auto& c : cases) EXPECT_EQ(CountBits(c.value), c.bits) << std::hex << c.value;
    // v & (v - 1) drops the lowest set bit: 12 & 11 is 8, so 12 has more than one. Zero would pass
    // as a power of two, hence the start at 1.
    for (DWORD v = 1; v < 5000; ++v) EXPECT_EQ(CountBits(v) == 1, (v & (v - 1)) == 0) << v;
}

}  // namespace
