// The display: cooperative levels, display modes, the primary surface, flipping, the window present and
// lost surfaces.
#include <cstring>
#include <vector>

#include "platform/host/presenter.h"
#include "tests/platform/platform_fixture.h"

namespace {

// These tests check what reaches the screen, using the dd object from the base fixture and the
// host desktop that stands for the display. A test sets a cooperative level, creates a primary
// surface through Primary, then flips or blits and reads the result from surface memory, from the
// desktop's pixels or from the count of presented frames. The level must come first, since it
// decides which modes and which kinds of primary are allowed. The desktop is a single shared
// instance, so a test that changes its mode directly has to reset it.
class DisplayTest : public DirectDrawTest {
protected:
    // Returns null on failure and keeps the result code in last, so a test can check both. With no
    // back buffers the count flag is left out, which makes the count field irrelevant. The caller
    // owns the surface.
    IDirectDrawSurface7* Primary(DWORD caps = 0, DWORD backBuffers = 0) {
        DDSURFACEDESC2 d = Desc(DDSD_CAPS | (backBuffers ? DDSD_BACKBUFFERCOUNT : 0), DDSCAPS_PRIMARYSURFACE | caps);
        d.dwBackBufferCount = backBuffers;
        IDirectDrawSurface7* s = nullptr;
        last = dd->CreateSurface(&d, &s, nullptr);
        return s;
    }
    // Exclusive mode needs a window; the stand-in never looks into this one.
    HWND FakeWindow() const { return reinterpret_cast<HWND>(0x1000); }

    // Result of the latest Primary call; each new call overwrites it.
    HRESULT last = DD_OK;
};

TEST_F(DisplayTest, ModesAreListedAsDescribed) {
    std::vector<DDSURFACEDESC2> modes;
    // Copies each description into the vector passed as context, since a lambda without captures
    // is needed for the plain function pointer.
    auto collect = [](DDSURFACEDESC2* d, LPVOID context) -> HRESULT {
        static_cast<std::vector<DDSURFACEDESC2>*>(context)->push_back(*d);
        return DDENUMRET_OK;
    };
    ASSERT_EQ(dd->EnumDisplayModes(0, nullptr, &modes, collect), DD_OK);
    // Must hold before modes[0] and modes[1] are read below.
    ASSERT_EQ(modes.size(), 25u);
    EXPECT_EQ(modes[0].ddpfPixelFormat.dwRGBBitCount, 8u);
    EXPECT_TRUE(modes[0].ddpfPixelFormat.dwFlags & DDPF_PALETTEINDEXED8);
    EXPECT_EQ(modes[1].dwWidth, 640u);
    // A red mask of 0xF800 is the top five bits of a 16-bit pixel, the 5-6-5 layout.
    EXPECT_EQ(modes[1].ddpfPixelFormat.dwRBitMask, 0xF800u);
    EXPECT_EQ(modes[1].dwSize, sizeof(DDSURFACEDESC2));
    // A callback that stops ends the enumeration.
    int calls = 0;
    auto stop = [](DDSURFACEDESC2*, LPVOID context) -> HRESULT {
        ++*static_cast<int*>(context);
        return DDENUMRET_CANCEL;
    };
    // Cancelling is not an error: the enumeration still returns DD_OK, after a single call.
    ASSERT_EQ(dd->EnumDisplayModes(0, nullptr, &calls, stop), DD_OK);
    EXPECT_EQ(calls, 1);
}

TEST_F(DisplayTest, FullScreenNeedsExclusiveModeAndListedModes) {
    // No cooperative level has been set yet, so even a mode that is accepted further down is
    // refused.
    EXPECT_EQ(dd->SetDisplayMode(800, 600, 16, 0, 0), DDERR_NOEXCLUSIVEMODE);
    // Exclusive without full screen is not a valid combination.
    EXPECT_EQ(dd->SetCooperativeLevel(FakeWindow(), DDSCL_EXCLUSIVE), DDERR_INVALIDPARAMS);
    ASSERT_EQ(dd->SetCooperativeLevel(FakeWindow(), DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    // Exclusive mode belongs to one DirectDraw object at a time, so a second object is refused
    // while dd holds it.
    IDirectDraw7* other = CreateDirectDraw();
    EXPECT_EQ(other->SetCooperativeLevel(FakeWindow(), DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN),
              DDERR_EXCLUSIVEMODEALREADYSET);
    other->Release();
    // Exclusive mode is held by now, so these two refusals concern the mode itself: first the
    // depth of 15 bits, then a size that is not in the list.
    EXPECT_EQ(dd->SetDisplayMode(800, 600, 15, 0, 0), DDERR_INVALIDMODE);
    EXPECT_EQ(dd->SetDisplayMode(1152, 864, 32, 0, 0), DDERR_INVALIDMODE);
    ASSERT_EQ(dd->SetDisplayMode(800, 600, 16, 0, 0), DD_OK);
    host::Desktop& desktop = host::Desktop::Instance();
    EXPECT_EQ(desktop.Width(), 800u);
    EXPECT_EQ(desktop.BitsPerPixel(), 16u);
    EXPECT_EQ(dd->TestCooperativeLevel(), DD_OK);  // our own change
    DDSURFACEDESC2 mode{};
    mode.dwSize = sizeof(mode);
    ASSERT_EQ(dd->GetDisplayMode(&mode), DD_OK);
    EXPECT_EQ(mode.dwHeight, 600u);
    // Back to the window: the desktop mode returns.
    ASSERT_EQ(dd->SetCooperativeLevel(FakeWindow(), DDSCL_NORMAL), DD_OK);
    EXPECT_EQ(desktop.Width(), 1024u);
    EXPECT_EQ(desktop.BitsPerPixel(), 32u);
}

// Runs chains with one and two back buffers through creation, memory accounting, flipping,
// locking, the return to GDI's picture and release. Both rounds share one display mode, and each
// must hand back all its video memory.
TEST_F(DisplayTest, FlippingChainsHangBackBuffersBelowThePrimary) {
    ASSERT_EQ(dd->SetCooperativeLevel(FakeWindow(), DDSCL_NORMAL), DD_OK);
    // The normal level does not allow flipping chains; the null pointer and the code kept in last
    // are checked separately.
    EXPECT_EQ(Primary(DDSCAPS_FLIP | DDSCAPS_COMPLEX, 1), nullptr);
    EXPECT_EQ(last, DDERR_NOEXCLUSIVEMODE);
    ASSERT_EQ(dd->SetCooperativeLevel(FakeWindow(), DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    ASSERT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
    for (DWORD count : {1u, 2u}) {
        SCOPED_TRACE(count);
        const DWORD before = FreeVideo(dd);
        IDirectDrawSurface7* primary = Primary(DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE, count);
        ASSERT_NE(primary, nullptr) << last;
        // One 640x480 buffer at two bytes per pixel takes 614,400 bytes, so the rounds use 614,400
        // and 1,228,800. The primary adds nothing, because it lives in the desktop's own memory.
        EXPECT_EQ(FreeVideo(dd), before - count * 640 * 2 * 480);
        DDSCAPS2 back{DDSCAPS_BACKBUFFER, 0, 0, 0};
        IDirectDrawSurface7* first = nullptr;
        ASSERT_EQ(primary->GetAttachedSurface(&back, &first), DD_OK);
        DDSCAPS2 caps{};
        first->GetCaps(&caps);
        // The 3D capability was asked for on the primary and must carry over to the back buffer,
        // or no device could render into it.
        EXPECT_TRUE(caps.dwCaps & DDSCAPS_3DDEVICE);
        EXPECT_TRUE(caps.dwCaps & DDSCAPS_VIDEOMEMORY);
        DDSCAPS2 flip{DDSCAPS_FLIP, 0, 0, 0};
        IDirectDrawSurface7* second = nullptr;
        // With a single back buffer there is no further one to find; with two, the first leads to
        // the second.
        EXPECT_EQ(first->GetAttachedSurface(&flip, &second), count == 2 ? DD_OK : DDERR_NOTFOUND);
        if (second) second->Release();
        // Cleared so that the release near the end of the round is skipped when there is no second
        // buffer.
        second = nullptr;

        // Flip exchanges the buffers: the first back buffer's picture is shown and read through the primary,
        // each back buffer takes the picture of the one after it, the last the old front's.
        std::vector<IDirectDrawSurface7*> chain{primary, first};
        if (count == 2) {
            ASSERT_EQ(first->GetAttachedSurface(&flip, &second), DD_OK);
            chain.push_back(second);
        }
        // Blue, red and green in 5-6-5, one for each position in the chain.
        const WORD colours[3] = {0x001F, 0xF800, 0x07E0};
        for (size_t i = 0; i < chain.size(); ++i) {
            DDBLTFX fx{};
            fx.dwSize = sizeof(fx);
            fx.dwFillColor = colours[i];
            ASSERT_EQ(chain[i]->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
        }
        // Reads the pixel at (639, 479), the last of the buffer, joining its two bytes low byte
        // first. A failed lock gives -1, which no 16-bit pixel can equal.
        auto lastPixel = [](IDirectDrawSurface7* s) {
            DDSURFACEDESC2 d{};
            d.dwSize = sizeof(d);
            if (s->Lock(nullptr, &d, 0, nullptr) != DD_OK) return -1;
            const BYTE* row = static_cast<const BYTE*>(d.lpSurface) + 479 * d.lPitch;
            const int pixel = row[639 * 2] | (row[639 * 2 + 1] << 8);
            s->Unlock(nullptr);
            return pixel;
        };
        host::Desktop& desktop = host::Desktop::Instance();
        for (int flips = 1; flips <= 3; ++flips) {
            SCOPED_TRACE(flips);
            const std::uint64_t frames = host::PresentedFrames();
            ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT | DDFLIP_NOVSYNC), DD_OK);
            EXPECT_EQ(host::PresentedFrames(), frames + 1);
            // After n flips, position i holds the picture that started at (i + n) modulo the
            // chain's length. With three buffers, one flip gives red, green, blue, and the third
            // restores blue, red, green.
            for (size_t i = 0; i < chain.size(); ++i)
                EXPECT_EQ(lastPixel(chain[i]), colours[(i + static_cast<size_t>(flips)) % chain.size()]) << i;
            std::uint32_t shown = 0;
            // Checks the screen itself and not only the primary's memory. The desktop returns
            // 32-bit colour, so a full 5-bit or 6-bit channel reads as 0xFF.
            desktop.ReadRow(639, 479, 1, &shown);
            const WORD front = colours[static_cast<size_t>(flips) % chain.size()];
            EXPECT_EQ(shown, front == 0x001F ? 0x0000FFu : front == 0xF800 ? 0xFF0000u : 0x00FF00u);
        }
        // A locked member of the chain keeps it from flipping.
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof(d);
        // The lock is on the last buffer, not the primary, to show that any member blocks the
        // flip. Even with DDFLIP_WAIT the call returns instead of waiting for the unlock.
        ASSERT_EQ(chain.back()->Lock(nullptr, &d, 0, nullptr), DD_OK);
        EXPECT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACEBUSY);
        chain.back()->Unlock(nullptr);
        // GDI's picture (the desktop's own memory) is brought to the front again.
        for (int i = 0; i < 4 && desktop.ShowsOwnPicture(); ++i)
            ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT | DDFLIP_NOVSYNC), DD_OK);
        // The loop before this flips on while the desktop's own picture is in front, so this call
        // has something to bring back.
        ASSERT_EQ(dd->FlipToGDISurface(), DD_OK);
        EXPECT_TRUE(desktop.ShowsOwnPicture());
        ASSERT_EQ(primary->Lock(nullptr, &d, 0, nullptr), DD_OK);
        // Once GDI's picture is in front, locking the primary gives the address of the desktop's
        // memory.
        EXPECT_EQ(d.lpSurface, desktop.Bits());
        primary->Unlock(nullptr);
        // Puts a back buffer's memory on show again, so that releasing the chain has to switch the
        // screen back.
        ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT | DDFLIP_NOVSYNC), DD_OK);
        if (second) second->Release();
        // Only the head of the chain can be flipped, not a buffer within it.
        EXPECT_EQ(first->Flip(nullptr, DDFLIP_WAIT), DDERR_NOTFLIPPABLE);

        first->Release();
        primary->Release();
        EXPECT_TRUE(desktop.ShowsOwnPicture());  // the chain's memory is gone: the screen shows the desktop's
        EXPECT_EQ(FreeVideo(dd), before);
    }
}

TEST_F(DisplayTest, WindowPresentCopiesIntoTheDesktopClippedToIt) {
    ASSERT_EQ(dd->SetCooperativeLevel(FakeWindow(), DDSCL_NORMAL), DD_OK);
    IDirectDrawSurface7* primary = Primary();
    ASSERT_NE(primary, nullptr);
    IDirectDrawSurface7* back =
        Make(dd, 200, 100, Rgb(32, 0xFF0000, 0xFF00, 0xFF), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    ASSERT_NE(back, nullptr);
    DDBLTFX fx{};
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = 0;
    // Blackens the whole desktop, so any pixel that reads 0 later was not touched by the present.
    ASSERT_EQ(primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    fx.dwFillColor = 0x00123456;
    ASSERT_EQ(back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);

    const std::uint64_t frames = host::PresentedFrames();
    RECT src{0, 0, 200, 100};
    // The same size as the source, so nothing is scaled. Right and bottom are exclusive: (299,
    // 149) is the last pixel painted and (300, 150) stays black.
    RECT dest{100, 50, 300, 150};
    ASSERT_EQ(primary->Blt(&dest, back, &src, DDBLT_WAIT, nullptr), DD_OK);
    // A blit to the primary counts as one presented frame, just as a flip does.
    EXPECT_EQ(host::PresentedFrames(), frames + 1);
    EXPECT_EQ(DesktopPixel(100, 50) & 0xFFFFFF, 0x123456u);
    EXPECT_EQ(DesktopPixel(299, 149) & 0xFFFFFF, 0x123456u);
    EXPECT_EQ(DesktopPixel(99, 50) & 0xFFFFFF, 0u);
    EXPECT_EQ(DesktopPixel(300, 150) & 0xFFFFFF, 0u);

    // Hanging over the desktop's corner: the visible part lands, nothing is written outside.
    RECT over{924, 718, 1124, 818};
    ASSERT_EQ(primary->Blt(&over, back, &src, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(DesktopPixel(1023, 767) & 0xFFFFFF, 0x123456u);
    EXPECT_EQ(DesktopPixel(923, 767) & 0xFFFFFF, 0u);
    // Lies wholly outside the desktop. That is still a success, with nothing to draw.
    RECT away{-500, -500, -300, -400};
    EXPECT_EQ(primary->Blt(&away, back, &src, DDBLT_WAIT, nullptr), DD_OK);

    back->Release();
    primary->Release();
}

// Presents a white, desktop-sized surface through a clipper tied to a real window, and expects
// white inside the client area and black just beyond it.
TEST_F(DisplayTest, TheClippersWindowBoundsTheWindowPresent) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "PlatformClipTest";
    RegisterClassA(&wc);
    HWND window =
        CreateWindowExA(0, "PlatformClipTest", "clip", WS_POPUP, 200, 100, 64, 32, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    RECT client{};
    POINT origin{0, 0};
    // The bounds are asked of the window and not taken from the creation arguments, so the checks
    // follow the client area it really got.
    ASSERT_TRUE(GetClientRect(window, &client));
    ASSERT_TRUE(ClientToScreen(window, &origin));

    ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    IDirectDrawSurface7* primary = Primary();
    IDirectDrawSurface7* back = Make(dd, 1024, 768, Rgb(32, 0xFF0000, 0xFF00, 0xFF), DDSCAPS_OFFSCREENPLAIN);
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
    ASSERT_EQ(clipper->SetHWnd(0, window), DD_OK);
    ASSERT_EQ(primary->SetClipper(clipper), DD_OK);
    DDBLTFX fx{};
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = 0;
    // The clipper comes off for this fill, because a clipped one would blacken only the window's
    // area and leave the pixels around it unknown.
    primary->SetClipper(nullptr);
    ASSERT_EQ(primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    primary->SetClipper(clipper);
    fx.dwFillColor = 0x00FFFFFF;
    back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx);

    // Without rectangles the blit covers the whole primary, so the clipper alone limits what is
    // painted.
    ASSERT_EQ(primary->Blt(nullptr, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // Both are one past the edge: a 64 by 32 client at (200, 100) gives 264 and 132, with (263,
    // 131) the last white pixel.
    const LONG right = origin.x + client.right, bottom = origin.y + client.bottom;
    EXPECT_EQ(DesktopPixel(origin.x, origin.y) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(DesktopPixel(right - 1, bottom - 1) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(DesktopPixel(right, bottom - 1) & 0xFFFFFF, 0u);
    EXPECT_EQ(DesktopPixel(origin.x, bottom) & 0xFFFFFF, 0u);
    EXPECT_EQ(DesktopPixel(origin.x - 1, origin.y) & 0xFFFFFF, 0u);

    primary->SetClipper(nullptr);
    // The primary's reference went with the line above, so the test held the last one.
    EXPECT_EQ(clipper->Release(), 0u);
    back->Release();
    primary->Release();
    // The window outlives the clipper and the primary that refer to it.
    DestroyWindow(window);
}

TEST_F(DisplayTest, ModeChangesAndLossMakeSurfacesLost) {
    ASSERT_EQ(dd->SetCooperativeLevel(FakeWindow(), DDSCL_NORMAL), DD_OK);
    IDirectDrawSurface7* primary = Primary();
    const DDPIXELFORMAT x888 = Rgb(32, 0xFF0000, 0xFF00, 0xFF);
    // The three surfaces differ in where their pixels live. Only the one in video memory can be
    // lost; the system and managed ones survive.
    IDirectDrawSurface7* video = Make(dd, 64, 64, x888, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY);
    IDirectDrawSurface7* system = Make(dd, 64, 64, x888, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
    IDirectDrawSurface7* managed = Make(dd, 64, 64, x888, DDSCAPS_TEXTURE, nullptr, DDSCAPS2_TEXTUREMANAGE);
    ASSERT_TRUE(primary && video && system && managed);

    // The input script's "lose": every display surface is lost, and comes back in the same mode.
    ddraw::LoseAllSurfaces();
    EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(video->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(system->IsLost(), DD_OK);
    EXPECT_EQ(managed->IsLost(), DD_OK);
    // A lost source is enough to fail the blit, although the destination is intact.
    EXPECT_EQ(system->Blt(nullptr, video, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACELOST);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(d);
    EXPECT_EQ(video->Lock(nullptr, &d, 0, nullptr), DDERR_SURFACELOST);
    // Restore works on one surface at a time: the primary is back while the video surface stays
    // lost until its own call.
    EXPECT_EQ(primary->Restore(), DD_OK);
    EXPECT_EQ(primary->IsLost(), DD_OK);
    EXPECT_EQ(video->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(video->Restore(), DD_OK);
    EXPECT_EQ(video->IsLost(), DD_OK);
    EXPECT_EQ(dd->TestCooperativeLevel(), DD_OK);

    // Another program changes the desktop: the primary of the old mode cannot come back.
    host::Desktop::Instance().SetMode(800, 600, 16);
    // The mode was changed on the desktop directly and not through dd, unlike SetDisplayMode,
    // after which this call returns DD_OK.
    EXPECT_EQ(dd->TestCooperativeLevel(), DDERR_WRONGMODE);
    EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(primary->Restore(), DDERR_WRONGMODE);
    // It was restored a moment ago, so this loss comes from the mode change.
    EXPECT_EQ(video->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(system->IsLost(), DD_OK);
    RECT r{0, 0, 10, 10};
    // The source is intact here, so the lost destination is what fails the blit.
    EXPECT_EQ(primary->Blt(&r, system, &r, DDBLT_WAIT, nullptr), DDERR_SURFACELOST);

    for (IDirectDrawSurface7* s : {primary, video, system, managed}) s->Release();
    // The desktop outlives the test, and the 800x600 mode would otherwise carry over into the next
    // one.
    host::Desktop::Instance().Reset();
}

}  // namespace
