// D3DTTextureUpload: where the copy goes, what it reports, and its memory warnings.
#include <gtest/gtest.h>

#include "tests/common/surface_descs.h"
#include "tests/texture_pipeline/fakes.h"
#include "texture/texture_toolkit.h"

using fake::LogCapture;

namespace {

// Calls D3DTTextureUpload with a source surface and checks the texture it creates on the fake
// DirectDraw, the Load it issues on the fake device and the text it logs. The fakes steer the
// outcome: device caps and the hardware flag decide the placement, and the two freeMemory values
// stand for free memory before and after the upload. A successful call hands the caller a texture
// to release, so the tests release it while the fakes are alive. Sources from MakeSurface are not
// counted by the fake DirectDraw; those from CreateSurface are.
const DDPIXELFORMAT k565 = fake::Rgb(16, 0xF800, 0x07E0, 0x001F);

}  // namespace

TEST(TextureUpload, PlacementAndReport) {
    struct Case {
        const char* what;
        bool hardware;
        DWORD devCapsExtra;
        // Bits as the function takes them. The rows use 0x0800 for AGP, and 0x0200 and 0x0400 for
        // the two kinds of texture management.
        DWORD options;
        // Exact flags of the created texture, so an additional flag fails the row as surely as a
        // missing one.
        DWORD caps, caps2;
        std::vector<std::string> lines;
        bool noReport;
    };
    // clang-format off
    const Case cases[] = {
        {"manage, D3D manage and AGP", true, D3DDEVCAPS_TEXTURENONLOCALVIDMEM, 0x0200 | 0x0400 | 0x0800, 0x4001000, 0x10,
         {"D3DTTextureUpload : Cannot force AGP texturing when texture management is used\n"}, false},
        {"AGP without the device cap", true, 0, 0x0800, 0x4005000, 0,
         {"D3DTTextureUpload : Texture loaded in LOCAL VIDEO memory (0.0K, 8.0Megs remaining)\n"}, false},
        {"AGP with the device cap", true, D3DDEVCAPS_TEXTURENONLOCALVIDMEM, 0x0800, 0x24005000, 0,
         {"D3DTTextureUpload : Texture loaded in AGP memory"}, false},
        {"software device", false, 0, 0x0800, 0x4001800, 0, {}, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake::DirectDraw dd;
        fake::Device device(c.hardware);
        // Added to the caps that the constructor set, since the upload refuses a device without
        // texturing caps.
        device.caps.dwDevCaps |= c.devCapsExtra;
        auto source = fake::MakeSurface(8, 8, k565);
        IDirectDrawSurface7* out = nullptr;
        LogCapture log;
        ASSERT_EQ(D3DTTextureUpload(&dd, &device, source.get(), c.options, &out), 1);
        // The source does not come from dd, so the one recorded surface is the uploaded texture.
        ASSERT_EQ(dd.created.size(), 1u);
        EXPECT_EQ(dd.created[0].ddsCaps.dwCaps, c.caps);
        EXPECT_EQ(dd.created[0].ddsCaps.dwCaps2, c.caps2);
        for (const std::string& line : c.lines) EXPECT_TRUE(log.Has(line)) << log.text;
        if (c.noReport) {
            EXPECT_FALSE(log.Has("Texture loaded"));
        }
        ASSERT_EQ(device.loads.size(), 1u);
        // The pixels must come straight from the caller's surface, without a copy in between.
        EXPECT_EQ(device.loads[0].source, source.get());
        out->Release();
    }
}

TEST(TextureUpload, MemoryFiguresInTheReport) {
    struct Case {
        DWORD before, after;
        const char* text;
    };
    // Used memory is before minus after. The unit changes just above 4 megabytes: 4194304 bytes
    // print as 4096.0K, one byte more as 4.0Megs. In the second row 4194303 bytes are used, which
    // still rounds to 4096.0K. In the last row 2000 / 1024 = 1.95 prints as 2.0K.
    const Case cases[] = {
        {8u << 20, 4194304, "(4096.0K, 4096.0K remaining)"},
        {8u << 20, 4194305, "(4096.0K, 4.0Megs remaining)"},
        {1000, 2000, "(0.0K, 2.0K remaining)"},  // more free afterwards counts as nothing used
    };
    for (const Case& c : cases) {
        fake::DirectDraw dd;
        dd.freeMemory[0] = c.before;
        dd.freeMemory[1] = c.after;
        fake::Device device(true);
        auto source = fake::MakeSurface(4, 4, k565);
        IDirectDrawSurface7* out = nullptr;
        LogCapture log;
        ASSERT_EQ(D3DTTextureUpload(&dd, &device, source.get(), 0, &out), 1);
        EXPECT_TRUE(log.Has(c.text)) << log.text;
        out->Release();
    }
}

TEST(TextureUpload, TooLittleMemoryIsOnlyAWarning) {
    fake::DirectDraw dd;
    // Only the figure read before the upload is lowered, as that is the one the warning compares.
    dd.freeMemory[0] = 100000;
    fake::Device device(true);
    DDSURFACEDESC2 d =
        ddtest::SurfaceDesc(256, 256, k565, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX);
    IDirectDrawSurface7* source = nullptr;
    // Made through dd, because the upload has to see a source with a mipmap chain. It is therefore
    // the first entry in dd.created and counts as a live surface until it is released.
    ASSERT_EQ(dd.CreateSurface(&d, &source, nullptr), DD_OK);
    IDirectDrawSurface7* out = nullptr;
    LogCapture log;
    EXPECT_EQ(D3DTTextureUpload(&dd, &device, source, 0, &out), 1);
    // The needed size covers the whole chain: levels from 256 x 256 down to 1 x 1 hold 87381
    // texels, at two bytes each 174762 bytes.
    EXPECT_TRUE(log.Has(
        "D3DTTextureUpload : Not enough memory to store texture.\nFree texture memory=100000  Texture=174762\n"));
    EXPECT_EQ(dd.created.back().ddsCaps.dwCaps, 0x4405008u);  // video memory, mipmap chain
    out->Release();
    source->Release();
    EXPECT_EQ(dd.liveSurfaces, 0);
}

TEST(TextureUpload, PaletteAndCubeFacesCarryOver) {
    fake::DirectDraw dd;
    fake::Device device(true);
    auto pal8 = fake::MakeSurface(4, 4, fake::Palettised(8));
    PALETTEENTRY entries[256] = {};
    IDirectDrawPalette* palette = nullptr;
    ASSERT_EQ(dd.CreatePalette(DDPCAPS_8BIT, entries, &palette, nullptr), DD_OK);
    pal8->SetPalette(palette);
    // The surface took its own reference in SetPalette, so the test gives up the one it got from
    // CreatePalette.
    palette->Release();
    IDirectDrawSurface7* out = nullptr;
    ASSERT_EQ(D3DTTextureUpload(&dd, &device, pal8.get(), 0, &out), 1);
    EXPECT_EQ(static_cast<fake::Surface*>(out)->palette, pal8->palette);  // the same object
    // One reference for the source and one for the uploaded texture. A copied palette, or one
    // attached without a reference, would leave 1.
    EXPECT_EQ(pal8->palette->refs, 2);
    out->Release();

    DDSURFACEDESC2 cube = ddtest::SurfaceDesc(8, 8, k565, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY | DDSCAPS_COMPLEX,
                                              DDSCAPS2_CUBEMAP | DDSCAPS2_CUBEMAP_ALLFACES);
    IDirectDrawSurface7* source = nullptr;
    ASSERT_EQ(dd.CreateSurface(&cube, &source, nullptr), DD_OK);
    ASSERT_EQ(D3DTTextureUpload(&dd, &device, source, 0, &out), 1);
    // 0xFC00 is the set of all six face bits. They have to be passed to Load as well as given to
    // the new surface, or the faces would exist without being filled.
    EXPECT_EQ(device.loads.back().flags, 0xFC00u);
    EXPECT_EQ(dd.created.back().ddsCaps.dwCaps2, DDSCAPS2_CUBEMAP | 0xFC00u);
    EXPECT_NE(dd.created.back().ddsCaps.dwCaps & DDSCAPS_COMPLEX, 0u);
    out->Release();
    source->Release();
}

TEST(TextureUpload, Failures) {
    struct Case {
        const char* what;
        void (*arrange)(fake::DirectDraw&, fake::Device&);
        const char* line;
    };
    const Case cases[] = {
        {"no texturing caps", [](fake::DirectDraw&, fake::Device& d) { d.caps.dwDevCaps = 0; },
         "D3D device does not support texturing\n"},
        {"creation", [](fake::DirectDraw& dd, fake::Device&) { dd.failCreate = true; },
         "D3DTTextureUpload : CreateSurface() failed\n"},
        {"load", [](fake::DirectDraw&, fake::Device& d) { d.failLoad = true; }, "D3DTTextureUpload : Load() failed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake::DirectDraw dd;
        fake::Device device(true);
        // Called without a null check: every row here has an arrangement, unlike the rows of the
        // loader's tests.
        c.arrange(dd, device);
        // Unaffected by failCreate, because MakeSurface does not go through dd.
        auto source = fake::MakeSurface(4, 4, k565);
        IDirectDrawSurface7* out = reinterpret_cast<IDirectDrawSurface7*>(&dd);  // must be cleared
        LogCapture log;
        EXPECT_EQ(D3DTTextureUpload(&dd, &device, source.get(), 0, &out), 0);
        EXPECT_EQ(out, nullptr);
        EXPECT_TRUE(log.Has(c.line)) << log.text;
        // In the load row the texture already exists when the failure comes, so the upload has to
        // release it itself.
        EXPECT_EQ(dd.liveSurfaces, 0);
    }
    LogCapture log;
    IDirectDrawSurface7* out = nullptr;
    // Null objects must be caught before anything is called on them, and the log must hold that
    // one line alone.
    EXPECT_EQ(D3DTTextureUpload(nullptr, nullptr, nullptr, 0, &out), 0);
    EXPECT_EQ(log.text, "D3DTTextureUpload : Bad parameters\n");
}
