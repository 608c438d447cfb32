/*
 * Checks how much frame, caption and menu bar surround a client area, and that AdjustWindowRect,
 * the system metrics and a live window agree on it. The first test is pure calculation; the others
 * place a window from MakeWindow and read its outer and client rectangles back. The expected
 * numbers build on a 4-pixel thick frame, a 3-pixel dialog frame and 19 pixels apiece for caption
 * and menu bar.
 */
#include <climits>

#include "tests/win32/win32_fixture.h"

namespace {

struct AdjustCase {
    DWORD style;
    BOOL menu;
    RECT expected;  // for the client rectangle (0, 0, 100, 50)
};

TEST(AdjustWindowRect, AddsFrameCaptionAndMenuOfTheStyle) {
    // The top edge sums its parts, -(4 + 19 + 19) = -42 in the first row, while the bottom gains
    // the frame alone: 50 + 4 = 54.
    const AdjustCase cases[] = {
        {0x80CE0000, TRUE, {-4, -42, 104, 54}},  // the shell's window: thick frame, caption, menu
        {0x80CE0000, FALSE, {-4, -23, 104, 54}},
        {0x80CA0000, TRUE, {-3, -41, 103, 53}},  // without WS_THICKFRAME: a dialog frame
        {WS_POPUP, FALSE, {0, 0, 100, 50}},
        {WS_POPUP | WS_BORDER, FALSE, {-1, -1, 101, 51}},
    };
    for (const AdjustCase& c : cases) {
        RECT r{0, 0, 100, 50};
        ASSERT_TRUE(AdjustWindowRect(&r, c.style, c.menu));
        EXPECT_EQ(r.left, c.expected.left) << std::hex << c.style;
        EXPECT_EQ(r.top, c.expected.top) << std::hex << c.style;
        EXPECT_EQ(r.right, c.expected.right) << std::hex << c.style;
        EXPECT_EQ(r.bottom, c.expected.bottom) << std::hex << c.style;
    }
    EXPECT_EQ(GetSystemMetrics(SM_CXFRAME), 4);
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 19);
    EXPECT_EQ(GetSystemMetrics(SM_CYMENU), 19);
}

TEST_F(Win32Test, WindowAndClientRectanglesAgreeWithTheFrame) {
    HWND w = MakeWindow();
    SetMenu(w, CreateMenu());
    RECT wr, cr;
    ASSERT_TRUE(GetWindowRect(w, &wr));
    ASSERT_TRUE(GetClientRect(w, &cr));
    // The client origin is (100, 100), so the window starts at 100 - 4 and 100 - 42, and measures
    // 640 + 8 by 480 + 42 + 4.
    EXPECT_EQ(wr.left, 96);
    EXPECT_EQ(wr.top, 58);
    EXPECT_EQ(wr.right - wr.left, 648);
    EXPECT_EQ(wr.bottom - wr.top, 526);
    EXPECT_EQ(cr.left, 0);
    EXPECT_EQ(cr.right, 640);
    EXPECT_EQ(cr.bottom, 480);
    POINT origin{0, 0};
    ASSERT_TRUE(ClientToScreen(w, &origin));
    EXPECT_EQ(origin.x, 100);
    EXPECT_EQ(origin.y, 100);
}

TEST_F(Win32Test, AStyleChangeTakesEffectAtTheNextPlacement) {
    HWND w = MakeWindow();
    SetMenu(w, CreateMenu());
    SetWindowLongA(w, GWL_STYLE, static_cast<LONG>(0x80CE0000u ^ WS_THICKFRAME));
    RECT cr;
    GetClientRect(w, &cr);
    EXPECT_EQ(cr.right, 640);  // the frame is still the old one
    RECT wr;
    GetWindowRect(w, &wr);
    // The outer rectangle goes back unchanged, yet the call puts the new frame into effect: 648 -
    // 2 * 3 = 642.
    SetWindowPos(w, nullptr, wr.left, wr.top, wr.right - wr.left, wr.bottom - wr.top, SWP_NOZORDER);
    GetClientRect(w, &cr);
    EXPECT_EQ(cr.right, 642);  // a 3-pixel dialog frame instead of 4
    EXPECT_EQ(GetWindowLongA(w, GWL_STYLE) & static_cast<LONG>(WS_THICKFRAME), 0);
}

// Positions and sizes at the ends of the int range are held within reach, so that edges, sizes and the
// client area stay ordered and every sum of them is defined.
TEST_F(Win32Test, ExtremePlacementsKeepTheRectanglesOrdered) {
    HWND w = MakeWindow();
    // The third row starts 491 below INT_MAX, so a plain x + cx would overflow; the last one asks
    // for negative sizes.
    struct Case {
        int x, y, cx, cy;
    } cases[] = {
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {INT_MIN, INT_MIN, INT_MAX, 10},
        {0x7FFFFE14, -4, 2008, 2042},
        {0, 0, -5, INT_MIN},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SetWindowPos(w, nullptr, c.x, c.y, c.cx, c.cy, SWP_NOZORDER));
        RECT wr, cr;
        GetWindowRect(w, &wr);
        GetClientRect(w, &cr);
        EXPECT_LE(wr.left, wr.right) << c.x;
        EXPECT_LE(wr.top, wr.bottom) << c.y;
        EXPECT_GE(cr.right, 0) << c.x;
        POINT origin{0, 0};
        ClientToScreen(w, &origin);
        EXPECT_GE(origin.x, wr.left) << c.x;
        // A left edge kept at INT_MIN would overflow here, when the frame's 4 pixels are taken
        // off.
        RECT adjusted = wr;
        ASSERT_TRUE(AdjustWindowRect(&adjusted, 0x80CE0000, TRUE));
        EXPECT_LE(adjusted.left, wr.left) << c.x;
    }
}

}  // namespace
