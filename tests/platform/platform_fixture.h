// A described machine for one test, and small helpers over the DirectDraw stand-in.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/api/d3d.h"
#include "platform/ddraw/ddraw_control.h"
#include "platform/host/desktop.h"
#include "platform/host/machine.h"
#include "tests/common/pixel_formats.h"
#include "tests/common/surface_descs.h"

using ddtest::FourCC;
using ddtest::Rgb;

// Puts the default machine in place before a test, so that one described by an earlier test does
// not carry over, and checks afterwards that live objects and video memory are back to zero. A
// test can swap the machine with UseMachine, then create DirectDraw and surfaces, and read pixels
// back through Lock or straight from the desktop. The helpers return raw COM pointers which the
// caller owns and must release before the base TearDown runs.
class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override { host::SetCurrentMachine(host::DefaultMachine()); }
    void TearDown() override {
        // Whatever a test made, it released: no object and no video memory outlives it.
        EXPECT_EQ(ddraw::LiveObjectCount(), 0);
        EXPECT_EQ(ddraw::VideoMemoryInUse(), 0u);
    }

    static void UseMachine(const std::string& text) {
        host::Machine m;
        std::string error;
        // A failed ASSERT returns from this helper alone: the test body carries on, with the
        // previous machine still current.
        ASSERT_TRUE(host::ParseMachine(text, "test.machine", m, error)) << error;
        host::SetCurrentMachine(m);
    }

    static IDirectDraw7* CreateDirectDraw(GUID* guid = nullptr) {
        void* object = nullptr;
        EXPECT_EQ(DirectDrawCreateEx(guid, &object, IID_IDirectDraw7, nullptr), DD_OK);
        return static_cast<IDirectDraw7*>(object);
    }

    // DirectDraw heeds a field only if its DDSD_ bit is in `flags`, so a width or height passed
    // without its bit is stored but not used.
    static DDSURFACEDESC2 Desc(DWORD flags, DWORD caps, DWORD width = 0, DWORD height = 0) {
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof(d);
        d.dwFlags = flags;
        d.ddsCaps.dwCaps = caps;
        d.dwWidth = width;
        d.dwHeight = height;
        return d;
    }

    // A surface of the given format and caps; null on failure (the result in `hr`).
    static IDirectDrawSurface7* Make(IDirectDraw7* dd, DWORD width, DWORD height, const DDPIXELFORMAT& format,
                                     DWORD caps, HRESULT* hr = nullptr, DWORD caps2 = 0) {
        DDSURFACEDESC2 d = ddtest::SurfaceDesc(width, height, format, caps, caps2);
        IDirectDrawSurface7* s = nullptr;
        const HRESULT r = dd->CreateSurface(&d, &s, nullptr);
        if (hr) *hr = r;
        return s;
    }

    static DWORD FreeVideo(IDirectDraw7* dd, DWORD caps = DDSCAPS_VIDEOMEMORY) {
        DDSCAPS2 c{caps, 0, 0, 0};
        DWORD total = 0, free = 0;
        EXPECT_EQ(dd->GetAvailableVidMem(&c, &total, &free), DD_OK);
        return free;
    }

    static DWORD Pixel32(IDirectDrawSurface7* s, LONG x, LONG y) {
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof(d);
        EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
        // The pitch is in bytes and a pixel takes four, so the surface must be 32-bit: with pitch
        // 64, pixel (5, 3) lies at byte 3 * 64 + 5 * 4 = 212.
        const DWORD v = *reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(d.lpSurface) + y * d.lPitch + x * 4);
        s->Unlock(nullptr);
        return v;
    }

    static DWORD DesktopPixel(LONG x, LONG y) {
        host::Desktop& desktop = host::Desktop::Instance();
        return *reinterpret_cast<const DWORD*>(desktop.Bits() + y * desktop.Pitch() + x * 4);
    }
};

// A test with a DirectDraw object of the described machine, released before the leak checks.
class DirectDrawTest : public PlatformTest {
protected:
    void SetUp() override {
        // The base goes first, so the object is created on the default machine.
        PlatformTest::SetUp();
        dd = CreateDirectDraw();
    }
    void TearDown() override {
        if (dd) dd->Release();
        PlatformTest::TearDown();
    }
    IDirectDraw7* dd = nullptr;
};
