// The GPU's uploads know every texture format a device can offer: each row of the texture-format table but those
// only the converter writes goes to the GPU in a layout, with the row's premultiplied colour, and a level of it
// converts whole. What the converted texels look like is the fidelity table's concern.
#include <gtest/gtest.h>

#include <vector>

#include "platform/api/texture_formats.h"
#include "platform/gl/gl_internal.h"

namespace {

using gl::detail::TexelLayout;

TEST(TexelUpload, EveryFormatOfTheTableADeviceCanOfferGoesToTheGpu) {
    PALETTEENTRY palette[256] = {};
    int known = 0;
    for (const TextureFormatRow& row : kTextureFormats) {
        if (row.lists == kConverter) continue;  // no device offers it
        SCOPED_TRACE(row.name);
        const DDPIXELFORMAT format = PixelFormatOf(row);
        const gl::detail::Upload upload = gl::detail::UploadOf(format);
        ASSERT_NE(upload.layout, TexelLayout::Unknown);
        EXPECT_EQ(upload.premultiplied, row.premultiplied);

        constexpr int kSide = 8, kPitch = 32;  // a row of 8 texels of 32 bits, or of two 16-byte blocks
        std::vector<BYTE> memory(kSide * kPitch, 0x5A);
        gl::ImageView level;
        level.bits = memory.data();
        level.pitch = kPitch;
        level.width = level.height = kSide;
        level.format = format;
        level.palette = palette;
        std::vector<uint8_t> out;
        ASSERT_TRUE(gl::detail::ConvertLevel(level, upload, out));
        const std::size_t texelBytes =
            upload.layout == TexelLayout::Rgb565 ? 2 : (upload.layout == TexelLayout::Rgba16F ? 8 : 4);
        EXPECT_EQ(out.size(), kSide * kSide * texelBytes);
        ++known;
    }
    EXPECT_GE(known, 23) << "the default list's 22 formats and the toolkit's 0888";
}

TEST(TexelUpload, AFourCCOutsideTheTableIsRefused) {
    DDPIXELFORMAT format{};
    format.dwSize = sizeof format;
    format.dwFlags = DDPF_FOURCC;
    format.dwFourCC = MakeFourCC('N', 'O', 'N', 'E');
    EXPECT_EQ(gl::detail::UploadOf(format).layout, TexelLayout::Unknown);
    format.dwFourCC = kFourCCBC4;  // in the table, but no device offers it and nothing here decodes it
    EXPECT_EQ(gl::detail::UploadOf(format).layout, TexelLayout::Unknown);
}

}  // namespace
