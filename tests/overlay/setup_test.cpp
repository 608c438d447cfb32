// Set-up and release of the overlay: scale, the five textures and their surfaces, failures on the way.
#include <gtest/gtest.h>

#include "overlay/font_data.h"
#include "tests/overlay/overlay_fakes.h"

using fakes::OverlayFixture;

namespace {

// Scale 1 belongs to a 640 x 480 target, and each axis is scaled on its own: 800 x 480 gives 800 /
// 640 = 1.25 across and 1 down.
TEST(OverlaySetup, ScaleFactorsFollowTheTargetSize) {
    struct Case {
        unsigned width, height;
        float scaleX, scaleY;
    };
    for (const Case c : {Case{640, 480, 1.0f, 1.0f}, Case{1024, 768, 1.6f, 1.6f}, Case{320, 240, 0.5f, 0.5f},
                         Case{800, 480, 1.25f, 1.0f}}) {
        OverlayFixture f;
        ASSERT_EQ(f.Init(c.width, c.height), 1);
        EXPECT_FLOAT_EQ(print3d.scaleX, c.scaleX) << c.width;
        EXPECT_FLOAT_EQ(print3d.scaleY, c.scaleY) << c.height;
    }
}

// Surfaces are created in pairs, with the font last although it occupies slot 0. Dividing the
// creation index by 2 gives the pair, so surfaces 8 and 9 are the 256-texel font.
TEST(OverlaySetup, BuildsTenSurfacesInThe4444Format) {
    OverlayFixture f;
    ASSERT_EQ(f.Init(), 1);
    EXPECT_TRUE(print3d.initialised);
    ASSERT_EQ(f.directDraw.created.size(), 10u);      // per slot: system-memory copy, then texture
    const unsigned sizes[5] = {16, 16, 16, 16, 256};  // slots 1 ... 4, then the font
    for (int i = 0; i < 10; ++i) {
        const DDSURFACEDESC2& d = f.directDraw.created[i];
        EXPECT_EQ(d.dwSize, 124u);
        // The flags mark caps, height, width and pixel format as valid: 0x1 + 0x2 + 0x4 + 0x1000.
        EXPECT_EQ(d.dwFlags, 0x1007u);
        EXPECT_EQ(d.dwWidth, sizes[i / 2]);
        EXPECT_EQ(d.dwHeight, sizes[i / 2]);
        EXPECT_EQ(d.ddpfPixelFormat.dwSize, 32u);
        EXPECT_EQ(d.ddpfPixelFormat.dwFlags, 0x41u);
        EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, 16u);
        EXPECT_EQ(d.ddpfPixelFormat.dwRGBAlphaBitMask, 0xF000u);
        EXPECT_EQ(d.ddpfPixelFormat.dwRBitMask, 0x0F00u);
        EXPECT_EQ(d.ddpfPixelFormat.dwGBitMask, 0x00F0u);
        EXPECT_EQ(d.ddpfPixelFormat.dwBBitMask, 0x000Fu);
        if (i % 2 == 0) {
            // Texture (0x1000) plus system memory (0x800); the caps of the odd-numbered surfaces
            // depend on the device and have their own test.
            EXPECT_EQ(d.ddsCaps.dwCaps, 0x1800u);
        }
    }
    EXPECT_EQ(f.device.loads, 5);
    for (int slot = 0; slot < 5; ++slot) {
        auto* texture = static_cast<fakes::FakeSurface*>(print3d.textures[slot]);
        ASSERT_NE(texture, nullptr);
        // Each texture must have been filled from the system-memory copy of its own slot, not
        // merely from some surface.
        EXPECT_EQ(texture->loadedFrom, print3d.systemSurfaces[slot]);
    }
}

TEST(OverlaySetup, TextureMemoryDependsOnTheDevice) {
    struct Case {
        GUID guid;
        DWORD caps, caps2;
    };
    // Hardware devices get managed textures (caps2 0x10). For the software devices the system
    // memory bit 0x800 is added and the managed flag is dropped.
    for (const Case c :
         {Case{IID_IDirect3DHALDevice, 0x4001000, 0x10}, Case{IID_IDirect3DTnLHalDevice, 0x4001000, 0x10},
          Case{IID_IDirect3DRGBDevice, 0x4001800, 0}, Case{IID_IDirect3DRefDevice, 0x4001800, 0}}) {
        OverlayFixture f;
        f.device.deviceGuid = c.guid;
        ASSERT_EQ(f.Init(), 1);
        for (int i = 1; i < 10; i += 2) {
            EXPECT_EQ(f.directDraw.created[i].ddsCaps.dwCaps, c.caps);
            EXPECT_EQ(f.directDraw.created[i].ddsCaps.dwCaps2, c.caps2);
        }
    }
}

// The live count tells the cases apart: a set that was not released would leave 20 surfaces, and
// one released twice would push the count below 10.
TEST(OverlaySetup, SecondInitReleasesTheFirstOnceOnly) {
    OverlayFixture f;
    ASSERT_EQ(f.Init(), 1);
    EXPECT_EQ(f.directDraw.live, 10);
    ASSERT_EQ(f.Init(), 1);  // no release in between: the first set is released first
    EXPECT_EQ(f.directDraw.live, 10);
    D3DTPrint3DFreeTextures();
    EXPECT_EQ(f.directDraw.live, 0);
    EXPECT_FALSE(print3d.initialised);
    EXPECT_EQ(print3d.vertices, nullptr);
    ASSERT_EQ(f.Init(), 1);  // after a release: nothing to release again
    EXPECT_EQ(f.directDraw.live, 10);
}

// Each case breaks one step of the upload and expects exactly one log line. The slot that failed
// must give back its own surfaces at once, while slots finished earlier stay until
// D3DTPrint3DFreeTextures.
TEST(OverlaySetup, FailuresLogTheirLineAndLeaveTheOverlayOff) {
    struct Case {
        // Numbers count from 0, and -1 means that this step does not fail.
        int failCreateAt, failLockAt;
        bool failLoad;
        const char* log;
        int liveBeforeRelease;
    };
    const Case cases[] = {
        {0, -1, false, "UpLoad4444 : Unable to create surface\n", 0}, {-1, 0, false, "UpLoad4444 : Lock failed\n", 0},
        {1, -1, false, "UpLoad4444 : CreateSurface failed\n", 0},     {-1, -1, true, "UpLoad4444 : Load failed\n", 0},
        {5, -1, false, "UpLoad4444 : CreateSurface failed\n", 4},  // slots 1 and 2 built before
        {8, -1, false, "UpLoad4444 : Unable to create surface\n", 8},
    };
    for (const Case& c : cases) {
        OverlayFixture f;
        f.directDraw.failCreateAt = c.failCreateAt;
        f.directDraw.failLockAt = c.failLockAt;
        f.device.failLoad = c.failLoad;
        EXPECT_EQ(f.Init(), 0);
        EXPECT_EQ(fakes::Log(), c.log);
        EXPECT_FALSE(print3d.initialised);
        EXPECT_EQ(f.directDraw.live, c.liveBeforeRelease);
        // After a failed set-up the drawing calls must do nothing, as the empty draw list shows.
        D3DTPrint3DDrawString(0, 0, 10, 10, 1.0f, 0xFFFFFFFF, "A");
        D3DTPrint3DDisplayWindow(1);
        EXPECT_TRUE(f.device.draws.empty());
        D3DTPrint3DFreeTextures();
        EXPECT_EQ(f.directDraw.live, 0);  // nothing leaked, nothing released twice
    }
}

// The stored pixels carry their alpha nibble inverted and the upload flips it back: a high byte of
// 0x2A becomes 0xDA, so alpha 2 turns into 13 and the low nibble stays.
TEST(OverlaySetup, BoxTexturePixelsGetTheirAlphaBack) {
    OverlayFixture f;
    ASSERT_EQ(f.Init(), 1);
    for (unsigned slot = 1; slot <= 4; ++slot) {
        const auto* s = static_cast<const fakes::FakeSurface*>(print3d.systemSurfaces[slot]);
        const unsigned char* blob = Print3DBoxTextures[slot - 1];
        for (unsigned r = 0; r < 16; ++r) {
            for (unsigned c = 0; c < 16; ++c) {
                // Skips the 16-byte header; rows keep their stored order, two bytes per pixel.
                const unsigned char* p = blob + 16 + (r * 16 + c) * 2;
                ASSERT_EQ(s->Pixel(r, c), ((p[1] ^ 0xF0) << 8) | p[0]) << slot << " " << r << " " << c;
            }
        }
    }
}

TEST(OverlaySetup, FontTextureIsWhiteWithCoverageAlphaOneRowDown) {
    OverlayFixture f;
    ASSERT_EQ(f.Init(), 1);
    const auto* s = static_cast<const fakes::FakeSurface*>(print3d.systemSurfaces[0]);
    for (unsigned r = 0; r < 256; ++r) {
        for (unsigned c = 0; c < 256; ++c) {
            // Surface row r comes from bitmap row r + 1. Row 255 has no source row left and must
            // be fully transparent, which also keeps this lookup inside the bitmap.
            const unsigned b = r < 255 ? Print3DFontBitmap[(r + 1) * 256 + c] : 0;
            // Coverage supplies the top nibble and the colour is always white: 0xF0 gives 0xFFFF
            // and 0 gives 0x0FFF. ASSERT stops at the first wrong texel instead of reporting
            // thousands.
            ASSERT_EQ(s->Pixel(r, c), (b << 8) | 0x0FFF) << r << " " << c;
        }
    }
}

TEST(OverlaySetup, UploadRefusesBadArguments) {
    OverlayFixture f;
    ASSERT_EQ(f.Init(), 1);
    // A 16-byte header and 16 * 16 pixels of two bytes, the right size for a box slot, so each
    // call below is wrong in one argument only.
    const unsigned char data[16 + 512] = {};
    EXPECT_EQ(UpLoad4444(5, data, 16, 0), 0);
    EXPECT_EQ(UpLoad4444(1, data, 32, 0), 0);
    EXPECT_EQ(UpLoad4444(1, nullptr, 16, 0), 0);
    EXPECT_EQ(UpLoad4444(1, data, 16, 2), 0);
    // Still the ten surfaces from Init: the bad calls are turned down before a surface is created.
    EXPECT_EQ(f.directDraw.created.size(), 10u);
    EXPECT_EQ(DTPrint3DInit(nullptr, &f.directDraw, 640, 480), 0);
}

}  // namespace
