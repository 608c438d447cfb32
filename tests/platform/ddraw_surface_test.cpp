// Surfaces: mipmap chains, cube maps, block-compressed layouts, Blt conversions, palettes and references.
#include <cstring>
#include <vector>

#include "platform/api/dxt_codec.h"
#include "tests/platform/platform_fixture.h"

namespace {

using SurfaceTest = DirectDrawTest;

// Walks each chain from the top surface through GetAttachedSurface and compares size, remaining
// level count and sublevel flag at each step, until the search reports that nothing is attached.
TEST_F(SurfaceTest, MipmapChainsGoDownToOneInTheSmallerDimension) {
    struct Case {
        DWORD width, height, count;  // count 0: no DDSD_MIPMAPCOUNT
        // The expected sizes from the top down, the top included. Without a count, 256 x 128 ends
        // at 2 x 1, where the smaller side reaches 1. With an explicit count the chain may go on:
        // 8 x 2 with four levels continues past 4 x 1 to 2 x 1 and 1 x 1, the smaller side staying
        // at 1.
        std::vector<std::pair<DWORD, DWORD>> levels;
    } cases[] = {
        {256, 128, 0, {{256, 128}, {128, 64}, {64, 32}, {32, 16}, {16, 8}, {8, 4}, {4, 2}, {2, 1}}},
        {64, 64, 0, {{64, 64}, {32, 32}, {16, 16}, {8, 8}, {4, 4}, {2, 2}, {1, 1}}},
        {1, 1, 0, {{1, 1}}},
        {256, 256, 3, {{256, 256}, {128, 128}, {64, 64}}},
        {8, 2, 4, {{8, 2}, {4, 1}, {2, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        DDSURFACEDESC2 d =
            Desc(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT,
                 DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX | DDSCAPS_SYSTEMMEMORY, c.width, c.height);
        d.ddpfPixelFormat = Rgb(16, 0xF800, 0x07E0, 0x001F);
        // The flag and the field go together: without DDSD_MIPMAPCOUNT the driver works out the
        // chain length itself.
        if (c.count) {
            d.dwFlags |= DDSD_MIPMAPCOUNT;
            d.dwMipMapCount = c.count;
        }
        IDirectDrawSurface7* top = nullptr;
        ASSERT_EQ(dd->CreateSurface(&d, &top, nullptr), DD_OK);
        IDirectDrawSurface7* level = top;
        // The loop releases the level it leaves, the top one included. This extra reference
        // balances that, so that top stays valid until its own Release after the loop.
        level->AddRef();
        // The loop has no condition of its own. It leaves at the level without a child, or through
        // a failed assertion.
        for (size_t i = 0;; ++i) {
            DDSURFACEDESC2 got{};
            got.dwSize = sizeof(got);
            ASSERT_EQ(level->GetSurfaceDesc(&got), DD_OK);
            // Must come before the indexing below: a chain longer than expected stops here and
            // does not read past the table.
            ASSERT_LT(i, c.levels.size());
            EXPECT_EQ(got.dwWidth, c.levels[i].first);
            EXPECT_EQ(got.dwHeight, c.levels[i].second);
            // A level counts itself and those below it. For 256 x 128 the top reports 8, the next
            // 7 and the last 1.
            EXPECT_EQ(got.dwMipMapCount, c.levels.size() - i);
            EXPECT_EQ((got.ddsCaps.dwCaps2 & DDSCAPS2_MIPMAPSUBLEVEL) != 0, i > 0);
            DDSCAPS2 next{DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, 0};
            IDirectDrawSurface7* child = nullptr;
            // The child comes back with a reference for the caller, which is why the current level
            // can be released right away and the child is released on the next turn.
            const HRESULT hr = level->GetAttachedSurface(&next, &child);
            level->Release();
            if (hr != DD_OK) {
                EXPECT_EQ(hr, DDERR_NOTFOUND);
                // Catches a chain that ends too early, which the bound check above cannot see.
                EXPECT_EQ(i + 1, c.levels.size());
                break;
            }
            level = child;
        }
        top->Release();
    }
    // More levels than the size allows is refused.
    DDSURFACEDESC2 d = Desc(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_MIPMAPCOUNT,
                            DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX | DDSCAPS_SYSTEMMEMORY, 4, 4);
    // 4 x 4 has three levels, 4, 2 and 1, so four is the first count that is too large.
    d.dwMipMapCount = 4;
    IDirectDrawSurface7* s = nullptr;
    EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DDERR_INVALIDPARAMS);
}

TEST_F(SurfaceTest, CubeMapFacesAreFoundByTheirBits) {
    IDirectDrawSurface7* cube = Make(dd, 32, 32, Rgb(32, 0xFF0000, 0xFF00, 0xFF),
                                     DDSCAPS_TEXTURE | DDSCAPS_COMPLEX | DDSCAPS_MIPMAP | DDSCAPS_SYSTEMMEMORY, nullptr,
                                     DDSCAPS2_CUBEMAP | DDSCAPS2_CUBEMAP_ALLFACES);
    ASSERT_NE(cube, nullptr);
    DDSCAPS2 caps{};
    ASSERT_EQ(cube->GetCaps(&caps), DD_OK);
    // The surface returned by creation is itself the positive X face, so the loop below starts
    // with negative X.
    EXPECT_TRUE(caps.dwCaps2 & DDSCAPS2_CUBEMAP_POSITIVEX);
    // The face bits are neighbouring single bits, so shifting left by one visits the five
    // remaining faces, negative X to negative Z.
    for (DWORD face = DDSCAPS2_CUBEMAP_NEGATIVEX; face <= DDSCAPS2_CUBEMAP_NEGATIVEZ; face <<= 1) {
        DDSCAPS2 want{DDSCAPS_TEXTURE, DDSCAPS2_CUBEMAP | face, 0, 0};
        IDirectDrawSurface7* f = nullptr;
        ASSERT_EQ(cube->GetAttachedSurface(&want, &f), DD_OK) << face;
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof(d);
        f->GetSurfaceDesc(&d);
        EXPECT_EQ(d.dwWidth, 32u);
        EXPECT_TRUE(d.ddsCaps.dwCaps2 & face);
        // The cube also has mipmaps. The missing sublevel flag proves that the search found the
        // top of a face and not a smaller level.
        EXPECT_FALSE(d.ddsCaps.dwCaps2 & DDSCAPS2_MIPMAPSUBLEVEL);
        f->Release();
    }
    cube->Release();
    HRESULT hr = DD_OK;
    // Cube faces must be square, so 32 x 16 is refused although its flags are the same kind as
    // above.
    EXPECT_EQ(Make(dd, 32, 16, Rgb(32, 0xFF0000, 0xFF00, 0xFF), DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, &hr,
                   DDSCAPS2_CUBEMAP | DDSCAPS2_CUBEMAP_ALLFACES),
              nullptr);
    EXPECT_EQ(hr, DDERR_INVALIDPARAMS);
}

TEST_F(SurfaceTest, PitchFollowsTheFormatLayout) {
    struct Case {
        DDPIXELFORMAT format;
        DWORD width, height;
        // Bytes from one row to the next, where a row of a DXT format is a row of 4 x 4 blocks.
        // DXT3 at width 6 has two blocks of 16 bytes, so 32. The 565 case has 3 pixels of 2 bytes,
        // 6 in all, rounded up to 8.
        LONG pitch;
    } cases[] = {
        {FourCC(FOURCC_DXT1), 256, 256, 512},   // 64 blocks of 8 bytes
        {FourCC(FOURCC_DXT5), 256, 256, 1024},  // 64 blocks of 16 bytes
        {FourCC(FOURCC_DXT3), 6, 6, 32},        // two blocks: partial blocks count whole
        {FourCC(FOURCC_YUY2), 64, 4, 128},
        {FourCC(FOURCC_0888), 10, 4, 32},  // 30 bytes, rows kept 8-byte aligned
        {Rgb(16, 0xF800, 0x07E0, 0x001F), 3, 3, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.dwFourCC);
        HRESULT hr = DD_OK;
        IDirectDrawSurface7* s = Make(dd, c.width, c.height, c.format, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, &hr);
        ASSERT_NE(s, nullptr) << hr;
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof(d);
        ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
        EXPECT_EQ(d.lPitch, c.pitch);
        EXPECT_NE(d.lpSurface, nullptr);
        // Locks do not nest: a second Lock fails while the first is held. It adds nothing to undo
        // either, as one Unlock is enough and the next one reports that the surface is not locked.
        EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
        EXPECT_EQ(s->Unlock(nullptr), DD_OK);
        EXPECT_EQ(s->Unlock(nullptr), DDERR_NOTLOCKED);
        s->Release();
    }
    // 24-bit depth is kept in 32-bit words, where the rasterizer reads it.
    DDPIXELFORMAT z24{};
    z24.dwSize = sizeof(z24);
    z24.dwFlags = DDPF_ZBUFFER;
    z24.dwZBufferBitDepth = 24;
    z24.dwZBitMask = 0xFFFFFF;
    IDirectDrawSurface7* depth = Make(dd, 10, 2, z24, DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY);
    ASSERT_NE(depth, nullptr);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(d);
    ASSERT_EQ(depth->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    // Ten pixels of 4 bytes. Packed 3-byte depth would give 30 bytes, or 32 after alignment.
    EXPECT_EQ(d.lPitch, 40);
    depth->Unlock(nullptr);
    depth->Release();
    HRESULT hr = DD_OK;
    // A four-character code that names no known format must be refused at creation, before a pitch
    // is worked out for it.
    EXPECT_EQ(Make(dd, 8, 8, FourCC(MakeFourCC('A', 'B', 'C', 'D')), DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, &hr),
              nullptr);
    EXPECT_EQ(hr, DDERR_INVALIDPIXELFORMAT);
}

TEST_F(SurfaceTest, LockWithARectanglePointsIntoTheSurface) {
    IDirectDrawSurface7* s =
        Make(dd, 16, 16, Rgb(32, 0xFF0000, 0xFF00, 0xFF), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
    DDSURFACEDESC2 whole{}, part{};
    whole.dwSize = part.dwSize = sizeof(DDSURFACEDESC2);
    // This lock serves to learn the surface's base address. The pointer is used later for a
    // subtraction and is not read through after Unlock.
    ASSERT_EQ(s->Lock(nullptr, &whole, 0, nullptr), DD_OK);
    s->Unlock(nullptr);
    // A RECT holds left, top, right, bottom, so this one starts at column 3, row 2.
    RECT r{3, 2, 5, 4};
    ASSERT_EQ(s->Lock(&r, &part, 0, nullptr), DD_OK);
    s->Unlock(nullptr);
    // Two whole rows and three 4-byte pixels: with the 64-byte pitch of 16 such pixels that is 128
    // + 12 = 140.
    EXPECT_EQ(static_cast<BYTE*>(part.lpSurface) - static_cast<BYTE*>(whole.lpSurface), 2 * whole.lPitch + 3 * 4);
    // Right and bottom are exclusive, so 16 would still fit and 17 is one column too far. The
    // rectangle is refused, not clipped.
    RECT outside{10, 10, 17, 12};
    EXPECT_EQ(s->Lock(&outside, &part, 0, nullptr), DDERR_INVALIDRECT);
    s->Release();
}

TEST_F(SurfaceTest, BltCopiesStretchesConvertsAndFills) {
    const DDPIXELFORMAT x888 = Rgb(32, 0xFF0000, 0xFF00, 0xFF);
    const DDPIXELFORMAT r565 = Rgb(16, 0xF800, 0x07E0, 0x001F);
    IDirectDrawSurface7* a = Make(dd, 4, 4, x888, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
    IDirectDrawSurface7* b = Make(dd, 8, 8, x888, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
    IDirectDrawSurface7* c = Make(dd, 4, 4, r565, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
    DDBLTFX fx{};
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = 0x00FF8000;
    // Without a destination rectangle the fill covers the whole surface. The fill colour is a raw
    // pixel value in the surface's own format, here 0x00RRGGBB.
    ASSERT_EQ(a->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    fx.dwFillColor = 0x000000FF;
    // One blue pixel at the origin makes position visible: in a surface of a single colour, a
    // shifted or mirrored copy would pass unnoticed.
    RECT corner{0, 0, 1, 1};
    ASSERT_EQ(a->Blt(&corner, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    // Stretch 4x4 -> 8x8: each source pixel covers 2x2.
    ASSERT_EQ(b->Blt(nullptr, a, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // Target pixel (1, 1) comes from source (0, 0), the blue one, while (2, 1) already comes from
    // (1, 0).
    EXPECT_EQ(Pixel32(b, 1, 1), 0x000000FFu);
    EXPECT_EQ(Pixel32(b, 2, 1), 0x00FF8000u);
    EXPECT_EQ(Pixel32(b, 7, 7), 0x00FF8000u);
    // 32 -> 16 bits and back: 565 keeps the top bits of each channel.
    ASSERT_EQ(c->Blt(nullptr, a, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // The same size as the 16-bit source, so this step converts without stretching.
    RECT quarter{0, 0, 4, 4};
    ASSERT_EQ(b->Blt(&quarter, c, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // Green 0x80 keeps its top six bits, 0x20. Widening repeats the high bits below: 0x20 << 2 |
    // 0x20 >> 4 = 0x82. Red 0xFF and blue 0 survive unchanged. The mask leaves out the top byte,
    // which this format does not define.
    EXPECT_EQ(Pixel32(b, 1, 1) & 0xFFFFFF, 0x00FF8200u);
    EXPECT_EQ(Pixel32(b, 0, 0) & 0xFFFFFF, 0x000000FFu);
    RECT bad{2, 2, 9, 9};
    EXPECT_EQ(b->Blt(&bad, a, nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
    for (IDirectDrawSurface7* s : {a, b, c}) s->Release();
}

// A large copy between surfaces is shared out in blocks of rows on the process's threads: every row must arrive
// once, in any order, also into a rectangle and from a surface of another pitch.
TEST_F(SurfaceTest, LargeCopiesSharedOutInBlocksCopyEveryRow) {
    const DDPIXELFORMAT x888 = Rgb(32, 0xFF0000, 0xFF00, 0xFF);
    // 700 and 720 pixels a row give two different pitches, so code that stepped both surfaces by
    // one pitch would put rows in the wrong place.
    IDirectDrawSurface7* from = Make(dd, 700, 530, x888, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
    IDirectDrawSurface7* to = Make(dd, 720, 540, x888, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(d);
    ASSERT_EQ(from->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    // Gives each pixel a value of its own. x stays below 700 and fits in the low 12 bits, so y <<
    // 12 | x never collides: row 1, column 2 holds 0x1002.
    for (DWORD y = 0; y < 530; ++y)
        for (DWORD x = 0; x < 700; ++x)
            reinterpret_cast<uint32_t*>(static_cast<BYTE*>(d.lpSurface) + y * d.lPitch)[x] = y << 12 | x;
    from->Unlock(nullptr);
    // Exactly 700 x 530, the size of the source, so the copy does not stretch and pixel (10, 5)
    // receives the source's (0, 0).
    RECT at{10, 5, 710, 535};
    ASSERT_EQ(to->Blt(&at, from, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // Mismatches are counted, so a broken copy gives one failure and not up to 388800 of them.
    int wrong = 0;
    for (DWORD y = 0; y < 540; ++y)
        for (DWORD x = 0; x < 720; ++x) {
            // The border around the rectangle must still be 0, as in a new surface, which catches
            // rows written too far or too wide.
            const bool inside = x >= 10 && x < 710 && y >= 5 && y < 535;
            if (Pixel32(to, x, y) != (inside ? (y - 5) << 12 | (x - 10) : 0u)) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    for (IDirectDrawSurface7* s : {from, to}) s->Release();
}

TEST_F(SurfaceTest, BltIntoDxtCompressesWholeBlocks) {
    const DDPIXELFORMAT argb = Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    IDirectDrawSurface7* src = Make(dd, 8, 8, argb, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    IDirectDrawSurface7* dxt = Make(dd, 8, 8, FourCC(FOURCC_DXT1), DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    ASSERT_NE(dxt, nullptr);
    DDBLTFX fx{};
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = 0xFFFF0000;
    ASSERT_EQ(src->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    ASSERT_EQ(dxt->Blt(nullptr, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // The result equals what the encoder gives for the same pixels.
    std::vector<BYTE> pixels(8 * 8 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) std::memcpy(&pixels[i], &fx.dwFillColor, 4);
    // 8 x 8 pixels are two rows of two blocks, and a DXT1 block has 8 bytes: 16 bytes a row, 32 in
    // all.
    std::vector<BYTE> expected(2 * 16);
    // 32 is the byte length of a source row and 16 that of a row of blocks. The flag is true
    // because the source format has an alpha mask; the next test, whose source has none, passes
    // false.
    ddraw::CompressDXT(FOURCC_DXT1, pixels.data(), 32, 8, 8, true, expected.data(), 16);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(d);
    ASSERT_EQ(dxt->Lock(nullptr, &d, 0, nullptr), DD_OK);
    EXPECT_EQ(d.lPitch, 16);
    // The block rows are compared one by one. The second starts 16 bytes in, which the pitch check
    // above has confirmed.
    EXPECT_EQ(std::memcmp(d.lpSurface, expected.data(), 16), 0);
    EXPECT_EQ(std::memcmp(static_cast<BYTE*>(d.lpSurface) + 16, expected.data() + 16, 16), 0);
    dxt->Unlock(nullptr);
    src->Release();
    dxt->Release();
}

TEST_F(SurfaceTest, BltIntoDxtCompressesInTheProcessMode) {
    const DDPIXELFORMAT xrgb = Rgb(32, 0xFF0000, 0xFF00, 0xFF);
    IDirectDrawSurface7* src = Make(dd, 16, 16, xrgb, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    IDirectDrawSurface7* dxt = Make(dd, 16, 16, FourCC(FOURCC_DXT1), DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    ASSERT_NE(dxt, nullptr);
    // Colours that no two endpoints fit exactly, so the two modes part.
    std::vector<BYTE> pixels(16 * 16 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // i counts bytes: i / 4 is the pixel and a row has 64 bytes. i = 136 is pixel 34, so x = 2
        // and y = 2.
        const int x = static_cast<int>(i / 4 % 16), y = static_cast<int>(i / 64);
        // Bytes in memory order blue, green, red, unused, matching the masks on a little-endian
        // machine. Red can reach 15 * 15 + 3 * 20 = 285, where the cast keeps the low eight bits,
        // 29.
        const BYTE bgrx[4] = {static_cast<BYTE>(x * 13 + y), static_cast<BYTE>((x ^ y) * 17),
                              static_cast<BYTE>(y * 15 + (x & 3) * 20), 0};
        std::memcpy(&pixels[i], bgrx, 4);
    }
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(d);
    ASSERT_EQ(src->Lock(nullptr, &d, 0, nullptr), DD_OK);
    // Copied row by row, because the surface sets its own pitch while the array is packed at 64
    // bytes.
    for (int y = 0; y < 16; ++y) std::memcpy(static_cast<BYTE*>(d.lpSurface) + y * d.lPitch, &pixels[y * 64], 64);
    src->Unlock(nullptr);
    // Compresses through Blt in the mode now in force and returns the raw blocks: 16 rows of
    // pixels are four rows of blocks. The bytes are copied out before Unlock, after which the
    // pointer may no longer be used. The checks are EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    auto bltBytes = [&] {
        EXPECT_EQ(dxt->Blt(nullptr, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
        DDSURFACEDESC2 l{};
        l.dwSize = sizeof(l);
        EXPECT_EQ(dxt->Lock(nullptr, &l, 0, nullptr), DD_OK);
        std::vector<BYTE> bytes(static_cast<BYTE*>(l.lpSurface), static_cast<BYTE*>(l.lpSurface) + 4 * l.lPitch);
        dxt->Unlock(nullptr);
        return bytes;
    };
    // The same pixels through the encoder directly, with the mode passed as an argument, so this
    // result does not depend on the process setting.
    auto expected = [&](ddraw::DXTMode mode) {
        std::vector<BYTE> out(4 * 32);
        ddraw::CompressDXT(FOURCC_DXT1, pixels.data(), 64, 16, 16, false, out.data(), 32, mode);
        return out;
    };
    EXPECT_EQ(ddraw::DXTCompression(), ddraw::DXTMode::Careful);  // the default
    EXPECT_EQ(bltBytes(), expected(ddraw::DXTMode::Careful));
    ddraw::SetDXTCompression(ddraw::DXTMode::Fast);
    EXPECT_EQ(bltBytes(), expected(ddraw::DXTMode::Fast));
    // The mode belongs to the process, not to the surface, so it is put back for the tests that
    // run after this one. The comparisons before it are EXPECT, so a mismatch does not skip this
    // line.
    ddraw::SetDXTCompression(ddraw::DXTMode::Careful);
    // Without this difference the two comparisons above could not tell which mode Blt had used.
    EXPECT_NE(expected(ddraw::DXTMode::Careful), expected(ddraw::DXTMode::Fast));
    src->Release();
    dxt->Release();
}

TEST_F(SurfaceTest, PalettesAreCountedAndReleasedWithTheirSurface) {
    std::vector<PALETTEENTRY> entries(256, PALETTEENTRY{1, 2, 3, 0});
    IDirectDrawPalette* palette = nullptr;
    ASSERT_EQ(dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries.data(), &palette, nullptr), DD_OK);
    IDirectDrawPalette* refused = nullptr;
    // The flags must state the size of the palette, so 0 is refused even with valid entries.
    EXPECT_EQ(dd->CreatePalette(0, entries.data(), &refused, nullptr), DDERR_INVALIDPARAMS);
    ASSERT_NE(palette, nullptr);
    DDPIXELFORMAT pal8{};
    pal8.dwSize = sizeof(pal8);
    pal8.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
    pal8.dwRGBBitCount = 8;
    IDirectDrawSurface7* s = Make(dd, 16, 16, pal8, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    ASSERT_NE(s, nullptr);
    IDirectDrawPalette* got = nullptr;
    EXPECT_EQ(s->GetPalette(&got), DDERR_NOPALETTEATTACHED);
    ASSERT_EQ(s->SetPalette(palette), DD_OK);
    ASSERT_EQ(s->GetPalette(&got), DD_OK);
    EXPECT_EQ(got, palette);
    // Creation, SetPalette and GetPalette hold one reference each. Giving back the last of these
    // leaves 2.
    EXPECT_EQ(got->Release(), 2u);  // ours and the surface's
    // Now the surface alone keeps the palette alive, and the test must not use its pointer any
    // more.
    EXPECT_EQ(palette->Release(), 1u);
    const long alive = ddraw::LiveObjectCount();
    s->Release();  // takes the palette with it
    // Two objects go with one Release: the surface, and the palette whose last reference it held.
    EXPECT_EQ(ddraw::LiveObjectCount(), alive - 2);
}

TEST_F(SurfaceTest, AttachedDepthBuffersAreHeldOnce) {
    IDirectDrawSurface7* target =
        Make(dd, 64, 64, Rgb(32, 0xFF0000, 0xFF00, 0xFF), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    DDPIXELFORMAT z{};
    z.dwSize = sizeof(z);
    z.dwFlags = DDPF_ZBUFFER;
    z.dwZBufferBitDepth = 16;
    z.dwZBitMask = 0xFFFF;
    IDirectDrawSurface7* depth = Make(dd, 64, 64, z, DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY);
    IDirectDrawSurface7* small = Make(dd, 32, 32, z, DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY);
    ASSERT_TRUE(target && depth && small);
    // A 32 x 32 depth buffer does not match the 64 x 64 target, so it is refused before anything
    // is attached.
    EXPECT_EQ(target->AddAttachedSurface(small), DDERR_CANNOTATTACHSURFACE);
    ASSERT_EQ(target->AddAttachedSurface(depth), DD_OK);
    EXPECT_EQ(target->AddAttachedSurface(depth), DDERR_SURFACEALREADYATTACHED);
    DDSCAPS2 want{DDSCAPS_ZBUFFER, 0, 0, 0};
    IDirectDrawSurface7* found = nullptr;
    ASSERT_EQ(target->GetAttachedSurface(&want, &found), DD_OK);
    EXPECT_EQ(found, depth);
    // Three holders, the test, the attachment and this search result, become two. A count of 3
    // would mean that the refused second attach had still added a reference.
    EXPECT_EQ(found->Release(), 2u);
    EXPECT_EQ(target->DeleteAttachedSurface(0, depth), DD_OK);
    EXPECT_EQ(target->DeleteAttachedSurface(0, depth), DDERR_SURFACENOTATTACHED);
    // Detaching gave up the target's reference, so the test's own is the last one and the buffer
    // is destroyed here.
    EXPECT_EQ(depth->Release(), 0u);
    // A depth format no device lists is refused.
    z.dwZBufferBitDepth = 8;
    HRESULT hr = DD_OK;
    EXPECT_EQ(Make(dd, 64, 64, z, DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY, &hr), nullptr);
    EXPECT_EQ(hr, DDERR_INVALIDPIXELFORMAT);
    z.dwZBufferBitDepth = 16;
    IDirectDrawSurface7* again = Make(dd, 64, 64, z, DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY);
    ASSERT_EQ(target->AddAttachedSurface(again), DD_OK);
    // The one reference left is the target's, so the depth buffer now lives exactly as long as the
    // attachment.
    EXPECT_EQ(again->Release(), 1u);
    small->Release();
    target->Release();  // takes the attached depth buffer with it (checked by the fixture)
}

}  // namespace
