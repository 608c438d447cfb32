// Driver enumeration, object creation and the video-memory pools.
#include <vector>

#include "tests/platform/platform_fixture.h"

namespace {

// One enumerated driver. The callback may get a null GUID pointer, so its presence is kept apart
// from the value. Both texts are copied into strings, so the list does not depend on the caller's
// buffers once the callback has returned.
struct Listed {
    bool hasGuid;
    GUID guid;
    std::string description, name;
};

BOOL CollectDriver(GUID* guid, LPSTR description, LPSTR name, LPVOID context, HMONITOR) {
    // The context is the address given to DirectDrawEnumerateExA. A void pointer carries no type,
    // so this cast must name the same vector type as the test's list.
    auto* list = static_cast<std::vector<Listed>*>(context);
    list->push_back({guid != nullptr, guid ? *guid : GUID{}, description, name});
    // TRUE asks for the next driver; FALSE would end the enumeration after the first one, and the
    // count of six would fail.
    return TRUE;
}

class DriverTest : public PlatformTest {};

TEST_F(DriverTest, EnumerationListsEveryDescribedDriverThePrimaryWithoutGuid) {
    UseMachine(
        "driver \"One\" \"d1\"\ndriver \"Two\" \"d2\"\ndriver \"Three\" \"d3\"\n"
        "driver \"Four\" \"d4\"\ndriver \"Five\" \"d5\"\ndriver \"Six\" \"d6\"\n");
    std::vector<Listed> drivers;
    ASSERT_EQ(
        DirectDrawEnumerateExA(CollectDriver, &drivers, DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_NONDISPLAYDEVICES),
        DD_OK);
    ASSERT_EQ(drivers.size(), 6u);
    EXPECT_FALSE(drivers[0].hasGuid);
    EXPECT_EQ(drivers[0].description, "One");
    EXPECT_EQ(drivers[5].name, "d6");
    // Starts at 1 because the primary has no GUID to compare. The inner loop looks at earlier
    // entries, so the five secondaries give ten pairs, each compared once.
    for (size_t i = 1; i < drivers.size(); ++i) {
        EXPECT_TRUE(drivers[i].hasGuid);
        for (size_t j = 1; j < i; ++j) EXPECT_NE(drivers[i].guid, drivers[j].guid);
    }
    // Each listed GUID opens its own driver.
    IDirectDraw7* dd = CreateDirectDraw(&drivers[3].guid);
    ASSERT_NE(dd, nullptr);
    DDCAPS caps{};
    // The size has to be set before the call: GetCaps refuses a record whose dwSize does not
    // match.
    caps.dwSize = sizeof(caps);
    EXPECT_EQ(dd->GetCaps(&caps, nullptr), DD_OK);
    EXPECT_FALSE(caps.dwCaps2 & DDCAPS2_CANRENDERWINDOWED);  // secondaries are full screen only
    dd->Release();
}

TEST_F(DriverTest, CreationRefusesUnknownGuidsAndInterfaces) {
    GUID unknown{0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    // A non-null start value, so that the null check below proves the failed call cleared the
    // pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(DirectDrawCreateEx(&unknown, &object, IID_IDirectDraw7, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(object, nullptr);
    // A null GUID means the primary driver, so here the interface id is what gets refused.
    EXPECT_EQ(DirectDrawCreateEx(nullptr, &object, IID_IDirectDrawSurface7, nullptr), DDERR_INVALIDPARAMS);
}

TEST_F(DriverTest, GetCapsChecksRecordSizes) {
    IDirectDraw7* dd = CreateDirectDraw();
    DDCAPS hw{}, hel{};
    hw.dwSize = sizeof(hw);
    // The hardware record is right and this one is not (a DDCAPS has 380 bytes), so the refusal
    // shows that the second record is checked too.
    hel.dwSize = 100;
    EXPECT_EQ(dd->GetCaps(&hw, &hel), DDERR_INVALIDPARAMS);
    hel.dwSize = sizeof(hel);
    ASSERT_EQ(dd->GetCaps(&hw, &hel), DD_OK);
    EXPECT_TRUE(hw.dwCaps2 & DDCAPS2_CANRENDERWINDOWED);
    // 135 << 20 is 141557760 bytes. Free equals total because no surface has been made yet.
    EXPECT_EQ(hw.dwVidMemTotal, 135u << 20);
    EXPECT_EQ(hw.dwVidMemFree, 135u << 20);
    dd->Release();
}

class MemoryTest : public PlatformTest {};

TEST_F(MemoryTest, VideoSurfacesTakeTheirBytesAndGiveThemBack) {
    IDirectDraw7* dd = CreateDirectDraw();
    const DWORD before = FreeVideo(dd);
    EXPECT_EQ(before, 135u << 20);
    IDirectDrawSurface7* s = Make(dd, 640, 480, Rgb(16, 0xF800, 0x07E0, 0x001F), DDSCAPS_OFFSCREENPLAIN);
    ASSERT_NE(s, nullptr);
    // 640 pixels of 2 bytes in 480 rows take 614400 bytes. Rows of 1280 bytes need no padding, so
    // the exact product can be expected.
    EXPECT_EQ(FreeVideo(dd), before - 640 * 2 * 480);
    // Texture and primary queries see the same pool; system memory takes nothing.
    EXPECT_EQ(FreeVideo(dd, DDSCAPS_TEXTURE), before - 640 * 2 * 480);
    EXPECT_EQ(FreeVideo(dd, DDSCAPS_PRIMARYSURFACE), before - 640 * 2 * 480);
    IDirectDrawSurface7* sys =
        Make(dd, 640, 480, Rgb(16, 0xF800, 0x07E0, 0x001F), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(FreeVideo(dd), before - 640 * 2 * 480);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(d);
    ASSERT_EQ(sys->GetSurfaceDesc(&d), DD_OK);
    EXPECT_TRUE(d.ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY);
    ASSERT_EQ(s->GetSurfaceDesc(&d), DD_OK);
    // The request named no memory, yet the description reports where the surface was placed.
    EXPECT_TRUE(d.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY);
    EXPECT_EQ(d.lPitch, 1280);
    sys->Release();
    s->Release();
    EXPECT_EQ(FreeVideo(dd), before);
    DDSCAPS2 systemCaps{DDSCAPS_SYSTEMMEMORY, 0, 0, 0};
    DWORD total = 0, free = 0;
    // The query covers video-memory pools, so asking for system memory is an error and not a zero
    // answer.
    EXPECT_EQ(dd->GetAvailableVidMem(&systemCaps, &total, &free), DDERR_INVALIDCAPS);
    dd->Release();
}

TEST_F(MemoryTest, RunningOutGivesOutOfVideoMemory) {
    // The pools are small enough for a few surfaces to fill them: 1 MB local, 256 KB AGP and 300
    // KB for depth alone.
    UseMachine("driver \"Small\" \"small\"\n videomemory 1M\n agpmemory 256K\n depthmemory 300K\n");
    IDirectDraw7* dd = CreateDirectDraw();
    HRESULT hr = DD_OK;
    const DDPIXELFORMAT x888 = Rgb(32, 0xFF0000, 0xFF00, 0xFF);
    IDirectDrawSurface7* a = Make(dd, 512, 256, x888, DDSCAPS_OFFSCREENPLAIN, &hr);  // 512 KB
    ASSERT_NE(a, nullptr);
    IDirectDrawSurface7* b = Make(dd, 512, 256, x888, DDSCAPS_TEXTURE, &hr);  // 512 KB: exactly full
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(FreeVideo(dd), 0u);
    // Four bytes are too many once the pool is full. DDSCAPS_VIDEOMEMORY ties the request to local
    // memory, so the still unused AGP pool does not help.
    EXPECT_EQ(Make(dd, 1, 1, x888, DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY, &hr), nullptr);
    EXPECT_EQ(hr, DDERR_OUTOFVIDEOMEMORY);
    // AGP and the separate depth pool are their own.
    IDirectDrawSurface7* agp = Make(dd, 256, 256, x888, DDSCAPS_TEXTURE | DDSCAPS_NONLOCALVIDMEM, &hr);
    ASSERT_NE(agp, nullptr);
    // 256 x 256 x 4 bytes is 262144, exactly the 256 KB of the AGP pool.
    EXPECT_EQ(FreeVideo(dd, DDSCAPS_NONLOCALVIDMEM), 0u);
    DDPIXELFORMAT z{};
    z.dwSize = sizeof(z);
    z.dwFlags = DDPF_ZBUFFER;
    z.dwZBufferBitDepth = 16;
    z.dwZBitMask = 0xFFFF;
    IDirectDrawSurface7* depth = Make(dd, 320, 240, z, DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY, &hr);
    ASSERT_NE(depth, nullptr);
    // 307200 bytes less 153600 leaves 153600, so the 640 x 480 buffer tried next, which needs
    // 614400, cannot fit.
    EXPECT_EQ(FreeVideo(dd, DDSCAPS_ZBUFFER), 300u * 1024 - 320 * 2 * 240);
    EXPECT_EQ(Make(dd, 640, 480, z, DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY, &hr), nullptr);
    EXPECT_EQ(hr, DDERR_OUTOFVIDEOMEMORY);
    // System memory and managed textures never run out of video memory.
    IDirectDrawSurface7* managed = Make(dd, 512, 512, x888, DDSCAPS_TEXTURE, &hr, DDSCAPS2_TEXTUREMANAGE);
    // This 1 MB texture is made while local memory has nothing free.
    ASSERT_NE(managed, nullptr) << hr;
    // A system-memory request beyond what the heap may give fails as out of memory, not of video memory.
    EXPECT_EQ(Make(dd, 16384, 16384, x888, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, &hr), nullptr);
    // 16384 x 16384 x 4 bytes is 1 GB. The error code tells the caller which kind of memory ran
    // out.
    EXPECT_EQ(hr, DDERR_OUTOFMEMORY);
    b->Release();
    // Half of the 1 MB comes back, as the first surface still holds its 512 KB.
    EXPECT_EQ(FreeVideo(dd), 512u * 1024);
    for (IDirectDrawSurface7* s : {a, agp, depth, managed}) s->Release();
    dd->Release();
}

TEST_F(MemoryTest, AllocOnLoadSurfacesTakeMemoryWhenFirstUsed) {
    IDirectDraw7* dd = CreateDirectDraw();
    const DWORD before = FreeVideo(dd);
    IDirectDrawSurface7* t = Make(dd, 64, 64, Rgb(16, 0xF800, 0x07E0, 0x001F), DDSCAPS_TEXTURE | DDSCAPS_ALLOCONLOAD);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(FreeVideo(dd), before);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(d);
    // Locking counts as the first use. The 8192 bytes stay taken after Unlock, so the check below
    // can follow it.
    ASSERT_EQ(t->Lock(nullptr, &d, 0, nullptr), DD_OK);
    t->Unlock(nullptr);
    EXPECT_EQ(FreeVideo(dd), before - 64 * 2 * 64);
    t->Release();
    dd->Release();
}

}  // namespace
