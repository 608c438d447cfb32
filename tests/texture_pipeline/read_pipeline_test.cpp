// D3DTTextureReadBMP and D3DTTextureLoadBMP: their log lines, the surfaces they ask for, palettes, key
// colours and mipmap chains, against resources registered from pictures made here.
#include <gtest/gtest.h>

#include <map>

#include "tests/texture_pipeline/fakes.h"
#include "texture/texture_toolkit.h"

using fake::Image;
using fake::LogCapture;

namespace {

// Runs whole texture loads against the fake DirectDraw object and device, then compares the
// debugger output, the surface descriptions asked for and the bytes written. Pictures are
// registered once for the suite, while the fake objects are new for each test. Most tests go
// through Read, which keeps the resulting texture in the fixture until the next Read or TearDown
// releases it. A LogCapture has to exist before the load whose messages it checks.
Image Grey(LONG width, LONG height) {
    Image image(width, height);
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x) {
            // Neighbouring columns differ by 7 and rows by 3, wrapping at 256, so column 37 of row
            // 0 is 259 & 0xFF = 3. The bump test relies on the column step.
            const BYTE v = static_cast<BYTE>((x * 7 + y * 3) & 0xFF);
            image.Set(x, y, v, v, v);
        }
    return image;
}

class ReadPipeline : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The tests refer to the pictures by these
    // names, and their sizes and colours are part of the expected log lines and pixels.
    static void SetUpTestSuite() {
        fake::RegisterBitmap("BMP_GROUNDBUMP", fake::BmpFile(Grey(256, 256)));
        fake::RegisterBitmap("T_RECT", fake::BmpFile(Grey(256, 128)));
        fake::RegisterBitmap("T_THIN", fake::BmpFile(Grey(1, 256)));
        Image magenta(4, 4);
        // The diagonal gets (255, 0, 255), which matches the key colour 0xFF00FF; the other pixels
        // get (10, 20, 30).
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) magenta.Set(x, y, x == y ? 255 : 10, x == y ? 0 : 20, x == y ? 255 : 30);
        fake::RegisterBitmap("T_KEYED", fake::BmpFile(magenta));
        fake::RegisterBitmap("T_ALPHA", fake::BmpFile(Grey(4, 4)));
        std::vector<RGBQUAD> table(256);
        // RGBQUAD stores blue, green, red. Entry 200 is therefore blue 200, green 55 and red 100,
        // the values the palette test looks up.
        for (int i = 0; i < 256; ++i)
            table[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i / 2), 0};
        std::vector<BYTE> indices(16 * 16);
        // The 16 × 16 picture has 256 pixels, so every table entry is used exactly once.
        for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<BYTE>(i);
        fake::RegisterBitmap("T_PAL8", fake::Bmp8File(16, 16, table, indices));
    }

    // The format is taken by value because the loader wants a non-const pointer; the callers'
    // constants and tables stay untouched. With w and h left at 0, the picture keeps its own size.
    int Read(const char* name, DWORD options, DDPIXELFORMAT format, D3DTTranslucency translucency = nullptr, int w = 0,
             int h = 0) {
        if (texture != nullptr) texture->Release();
        // Cleared so that a failed load cannot leave the previous pointer behind, which would
        // upset the check that a texture exists only on success.
        texture = nullptr;
        return D3DTTextureReadBMP(&dd, &device, name, translucency, w, h, options, &format, &texture);
    }
    // The cast holds because surfaces come from the fake DirectDraw object. Use it only after a
    // successful Read.
    fake::Surface* Top() { return static_cast<fake::Surface*>(texture); }
    void TearDown() override {
        if (texture != nullptr) texture->Release();
        // Once the fixture's reference is gone no surface may remain, so a level or temporary
        // surface still held by the loader fails the test.
        EXPECT_EQ(dd.liveSurfaces, 0);
    }

    fake::DirectDraw dd;
    // A software device by default; tests that need hardware assign a new one.
    fake::Device device{false};
    // One owned reference. It is released in TearDown because surfaces keep a pointer to dd, which
    // is destroyed after that.
    IDirectDrawSurface7* texture = nullptr;
};

const DDPIXELFORMAT kDuDv = fake::Bump(16, 0xFF, 0xFF00, 0);
const DDPIXELFORMAT k565 = fake::Rgb(16, 0xF800, 0x07E0, 0x001F);
const DDPIXELFORMAT k1555 = fake::Rgb(16, 0x7C00, 0x03E0, 0x001F, 0x8000);

}  // namespace

TEST_F(ReadPipeline, GroundBumpLogLineAndSurface) {
    LogCapture log;
    ASSERT_EQ(Read("BMP_GROUNDBUMP", 0, kDuDv), 1);
    // 256 × 256 pixels of 2 bytes are 131072 bytes, or 128.0K.
    EXPECT_EQ(log.text, "\nD3DTTextureReadBMP : Loading BMP_GROUNDBUMP (256*256) BUMP 880 128.0K\n");
    ASSERT_EQ(dd.created.size(), 1u);
    EXPECT_EQ(dd.created[0].dwFlags, 0x1007u);
    // 0x1800 is DDSCAPS_TEXTURE with DDSCAPS_SYSTEMMEMORY. No mipmap flag is set, so no level is
    // attached either.
    EXPECT_EQ(dd.created[0].ddsCaps.dwCaps, 0x1800u);
    EXPECT_TRUE(Top()->attached.empty());
    // Written by the bump writer: du of the first pixel is 0 − 7 (the next column is 7 higher).
    EXPECT_EQ(Top()->Row(0)[0], 0xF9);
}

// Each row is one load with its own log. Some rows print a complaint and still succeed because the
// loader falls back, for example from Fourier to the 2 by 2 filter; the others must return 0. The
// sizes are estimates over the chain: 174762 / 1024 gives 170.7K, and 16 × 16 PAL8 with mipmaps is
// 341 bytes, or 0.3K.
TEST_F(ReadPipeline, MessagesOfTheChecks) {
    struct Case {
        const char* what;
        const char* name;
        DWORD options;
        DDPIXELFORMAT format;
        // Carries either the name of a translucency picture or a key colour made by
        // D3DTTextureKeyColour. A key of 0 still prints the first key message on 565 but does not
        // stop the load.
        D3DTTranslucency translucency;
        int result;
        std::vector<std::string> lines;  // in order, each must appear
    };
    const DDPIXELFORMAT unknown = fake::FourCC(MakeFourCC('A', 'B', 'C', 'D'));
    // clang-format off
    const Case cases[] = {
        {"2x2 mipmaps", "BMP_GROUNDBUMP", D3DTTEXTURE_MIPMAP_2X2, k565, nullptr, 1,
         {"\nD3DTTextureReadBMP : Loading BMP_GROUNDBUMP (256*256 M) 0565 170.7K\n"}},
        {"2x2 beats Fourier", "BMP_GROUNDBUMP", 0x0002 | 0x0040, k565, nullptr, 1, {"(256*256 M) 0565"}},
        {"Fourier on PAL8", "T_PAL8", 0x0030, fake::Palettised(8), nullptr, 1,
         {"D3DTTextureReadBMP : Can't use Fourier MIPMapping with non-RGBA format.\nD3DTTextureReadBMP : Using 2 by 2 box filter instead\n",
          "Loading T_PAL8 (16*16 M) PAL8 0.3K\n"}},
        {"Fourier on a rectangle", "T_RECT", D3DTTEXTURE_MIPMAP_FOURIER, k565, nullptr, 1,
         {"D3DTTextureReadBMP : Fourier MIPMapping requires SQUARE textures.\n",
          "D3DTTextureReadBMP : Using 2x2 MIPMapping instead.\n"}},
        {"one texel wide", "T_THIN", D3DTTEXTURE_MIPMAP_2X2, k565, nullptr, 1,
         {"D3DTTextureReadBMP : No MIPMap level needed for a texture size of 1\n"}},
        {"key colour on 565", "T_KEYED", D3DTTEXTURE_KEY_COLOUR, k565, D3DTTextureKeyColour(0xFF00FF), 0,
         {"D3DTTextureReadBMP : You must use a translucent format if a key color is specified\n",
          "D3DTTextureReadBMP : Select a translucent format for a translucent texture!\n"}},
        {"black key on 565 means no translucency", "T_KEYED", D3DTTEXTURE_KEY_COLOUR, k565, D3DTTextureKeyColour(0), 1,
         {"You must use a translucent format", "Loading T_KEYED (4*4) 0565 0.0K\n"}},
        {"translucency with PAL8", "T_PAL8", 0, fake::Palettised(8), "T_ALPHA", 0,
         {"D3DTTextureReadBMP : Select a translucent format for a translucent texture!\n"}},
        {"DXT1 takes a translucency picture", "T_ALPHA", 0, fake::FourCC(FOURCC_DXT1), "T_ALPHA", 1,
         {"Loading T_ALPHA(T) (4*4) DXT1 0.0K\n", "D3DTTextureReadBMP : Eliminating 'Color Bleeding'...\n"}},
        {"unknown FourCC", "T_ALPHA", 0, unknown, nullptr, 0, {"D3DTTextureReadBMP : Unknown FOURCC code\n"}},
        {"missing picture", "NO_SUCH_PICTURE", 0, k565, nullptr, 0,
         {"GetRGBBitmapFromBMP : File NO_SUCH_PICTURE not found\n", "D3DTTextureReadBMP : GetRGBBitmapFromBMP() failed\n"}},
        {"dithering 24-bit", "T_ALPHA", D3DTTEXTURE_DITHER, fake::Rgb(32, 0xFF0000, 0xFF00, 0xFF), nullptr, 1,
         {"D3DTTextureReadBMP : No need to dither 24 or 32 bits textures\n"}},
        {"0888", "T_ALPHA", 0, fake::FourCC(FOURCC_0888), nullptr, 1,
         {"\nD3DTTextureReadBMP : Using custom 888 FOURCC format\n", "Loading T_ALPHA (4*4) FOURCC 0888\n 0.0K\n"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        EXPECT_EQ(Read(c.name, c.options, c.format, c.translucency), c.result);
        // The search resumes behind the last match, so the lines must appear in order, with other
        // text allowed between them. A missing line leaves the position alone, and the later lines
        // are still checked.
        std::size_t from = 0;
        for (const std::string& line : c.lines) {
            const std::size_t at = log.text.find(line, from);
            EXPECT_NE(at, std::string::npos) << "missing: " << line << "\nlog:\n" << log.text;
            if (at != std::string::npos) from = at + line.size();
        }
        EXPECT_EQ(texture != nullptr, c.result == 1);
    }
}

TEST_F(ReadPipeline, MipmapChainIsWrittenLevelByLevel) {
    ASSERT_EQ(Read("T_RECT", D3DTTEXTURE_MIPMAP_2X2, k565), 1);
    // 0x400008 is DDSCAPS_MIPMAP with DDSCAPS_COMPLEX, which a surface with attached levels needs.
    EXPECT_EQ(dd.created[0].ddsCaps.dwCaps, 0x1800u | 0x400008u);
    int levels = 0;
    // Follows the fake's own pointers instead of GetAttachedSurface, so the walk itself adds no
    // references to the counts checked below.
    for (fake::Surface* s = Top(); s != nullptr; s = s->attached.empty() ? nullptr : s->attached[0]) {
        ++levels;
        // One lock per level means that each level was visited and written in a single pass.
        EXPECT_EQ(s->locks, 1) << s->desc.dwWidth;
        EXPECT_NE(s->Row(0)[0], 0xEE) << s->desc.dwWidth;
        EXPECT_EQ(s->refs, 1) << "a level reference was kept";
    }
    EXPECT_EQ(levels, 8);  // 256 × 128 down to 2 × 1
}

TEST_F(ReadPipeline, DeviceLimits) {
    struct Case {
        const char* what;
        // Changes one capability of an otherwise normal device, so the result can be traced to
        // that limit.
        void (*adjust)(D3DDEVICEDESC7&);
        const char* name;
        int result;
        const char* line;
    };
    const Case cases[] = {
        {"no mipmapping", [](D3DDEVICEDESC7& c) { c.dpcTriCaps.dwTextureFilterCaps = 0; }, "BMP_GROUNDBUMP", 1,
         "(256*256 M) 0565 170.7K\nD3DTTextureReadBMP : 3D Device does not support MIPMapping : MIPMapping turned "
         "OFF\n"},
        {"square only", [](D3DDEVICEDESC7& c) { c.dpcTriCaps.dwTextureCaps = D3DPTEXTURECAPS_SQUAREONLY; }, "T_RECT", 0,
         "D3DTTextureReadBMP : Device does not support rectangular textures\n"},
        {"too large", [](D3DDEVICEDESC7& c) { c.dwMaxTextureWidth = 128; }, "BMP_GROUNDBUMP", 0,
         "D3DTTextureReadBMP : This device does not support this texture size.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh device per row keeps the limit of the previous row from carrying over.
        device = fake::Device(false);
        c.adjust(device.caps);
        LogCapture log;
        // Mipmaps are requested in every row. Without device support the log line still shows M
        // and the size of the full chain, because mipmapping is turned off only after that line.
        EXPECT_EQ(Read(c.name, D3DTTEXTURE_MIPMAP_2X2, k565), c.result);
        EXPECT_TRUE(log.Has(c.line)) << log.text;
    }
    // Only the first row yields a texture, and its description must lack the mipmap flag although
    // the option asked for it.
    EXPECT_EQ(dd.created.back().ddsCaps.dwCaps & DDSCAPS_MIPMAP, 0u);
}

TEST_F(ReadPipeline, KeyColourMakesOnlyThatColourTransparent) {
    ASSERT_EQ(Read("T_KEYED", D3DTTEXTURE_KEY_COLOUR, k1555, D3DTTextureKeyColour(0xFF00FF)), 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Surface words are little-endian, low byte first; 0x8000 is the alpha mask of k1555.
            const WORD w = static_cast<WORD>(Top()->Row(y)[2 * x] | (Top()->Row(y)[2 * x + 1] << 8));
            // Only the diagonal is clear. This also checks the row order: a picture written upside
            // down would be clear where x + y = 3.
            EXPECT_EQ((w & 0x8000) != 0, x != y) << x << "," << y;
        }
}

TEST_F(ReadPipeline, PalettesOfPalettisedFormats) {
    // PAL8 keeps the picture's own table.
    ASSERT_EQ(Read("T_PAL8", 0, fake::Palettised(8)), 1);
    ASSERT_NE(Top()->palette, nullptr);
    // The palette flags must match the index width, 8 bits with all 256 entries here and 4 bits
    // for PAL4 below.
    EXPECT_EQ(Top()->palette->caps, DDPCAPS_8BIT | DDPCAPS_ALLOW256);
    EXPECT_EQ(Top()->palette->entries[200].peRed, 100);
    EXPECT_EQ(Top()->palette->entries[200].peGreen, 55);
    EXPECT_EQ(Top()->palette->entries[200].peBlue, 200);
    EXPECT_EQ(Top()->palette->refs, 1);  // held by the surface alone

    // PAL4 drops a 256-colour table: a computed palette, or the fixed one.
    LogCapture log;
    ASSERT_EQ(Read("T_PAL8", 0, fake::Palettised(4)), 1);
    EXPECT_TRUE(log.Has("D3DTTextureReadBMP : Computing palette...\n"));
    EXPECT_EQ(Top()->palette->caps, DDPCAPS_4BIT);
    ASSERT_EQ(Read("T_PAL8", D3DTTEXTURE_FIXED_PALETTE, fake::Palettised(4)), 1);
    // Index 7 has the red bit set and green at its top step, 3 × 255 / 4 = 191, with no blue.
    EXPECT_EQ(Top()->palette->entries[7].peRed, 255);
    EXPECT_EQ(Top()->palette->entries[7].peGreen, 191);
    EXPECT_EQ(Top()->palette->entries[7].peBlue, 0);
}

TEST_F(ReadPipeline, ManagementOnHardware) {
    device = fake::Device(true);
    // With both options given, MANAGE wins over D3DMANAGE. The surface is then left without the
    // system memory flag.
    ASSERT_EQ(Read("T_ALPHA", D3DTTEXTURE_MANAGE | D3DTTEXTURE_D3DMANAGE, k565), 1);
    EXPECT_EQ(dd.created.back().ddsCaps.dwCaps, DDSCAPS_TEXTURE);
    EXPECT_EQ(dd.created.back().ddsCaps.dwCaps2, DDSCAPS2_TEXTUREMANAGE);
    ASSERT_EQ(Read("T_ALPHA", D3DTTEXTURE_D3DMANAGE, k565), 1);
    EXPECT_EQ(dd.created.back().ddsCaps.dwCaps2, DDSCAPS2_D3DTEXTUREMANAGE);
    ASSERT_EQ(Read("T_ALPHA", D3DTTEXTURE_MANAGE, fake::FourCC(FOURCC_YUY2)), 1);
    EXPECT_EQ(dd.created.back().ddsCaps.dwCaps, 0x1800u);  // YUV stays in system memory
}

TEST_F(ReadPipeline, LoadUploadsOnlyUnmanagedHardwareTextures) {
    struct Case {
        const char* what;
        bool hardware;
        DWORD options;
        DDPIXELFORMAT format;
        // Expected number of Device::Load calls, which is how an upload shows up in the fake.
        std::size_t loads;
        const char* line;
    };
    const Case cases[] = {
        {"software device", false, 0, k565, 0, ""},
        {"hardware, managed", true, D3DTTEXTURE_MANAGE, k565, 0, ""},
        {"hardware, unmanaged", true, 0, k565, 1, "D3DTTextureUpload : Texture loaded in LOCAL VIDEO memory"},
        {"hardware, managed YUY2", true, D3DTTEXTURE_MANAGE, fake::FourCC(FOURCC_YUY2), 1,
         "D3DTTextureUpload :  Cannot use automatic texture management for a YUV texture.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The new device starts with an empty call list, so the count covers this row alone.
        device = fake::Device(c.hardware);
        LogCapture log;
        DDPIXELFORMAT format = c.format;
        IDirectDrawSurface7* out = nullptr;
        // Called directly, not through Read, so the test itself owns the returned reference and
        // must release it.
        ASSERT_EQ(D3DTTextureLoadBMP(&dd, &device, "T_ALPHA", nullptr, 0, 0, c.options, &format, &out), 1);
        EXPECT_EQ(device.loads.size(), c.loads);
        EXPECT_TRUE(log.Has(c.line)) << log.text;
        ASSERT_NE(out, nullptr);
        // The caller must hold the sole reference, whether the texture was uploaded or returned as
        // it was read.
        EXPECT_EQ(static_cast<fake::Surface*>(out)->refs, 1);
        out->Release();
        // After an upload this also shows that the surface used as the source was released.
        EXPECT_EQ(dd.liveSurfaces, 0);
    }
}
