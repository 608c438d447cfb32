/*
 * Checks drawing, bitmaps, icons and message boxes by their visible results. Drawing goes through
 * device contexts onto the host desktop, whose memory Pixel reads back directly. Bitmaps and icons
 * are built byte by byte, registered as resources and loaded by name or id. The drawing checks
 * depend on the 1024 x 768, 32-bit desktop that the fixture sets up, and on a window whose client
 * area starts at (100, 100).
 */
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/api/bmp_decoder.h"
#include "platform/host/desktop.h"
#include "platform/host/machine.h"
#include "tests/win32/win32_fixture.h"

namespace {

// Returns 0xRRGGBB from bytes stored as blue, green, red; the fourth byte is left out. It steps 4
// bytes per pixel, so it needs a 32-bit mode, and x and y must lie on the desktop.
DWORD Pixel(LONG x, LONG y) {
    host::Desktop& d = host::Desktop::Instance();
    const BYTE* p = d.Bits() + y * d.Pitch() + x * 4;
    return static_cast<DWORD>(p[0] | (p[1] << 8) | (p[2] << 16));
}

class GdiTest : public Win32Test {
protected:
    // The machine is chosen before the base class's SetUp runs, so that step already finds this
    // desktop size and depth.
    void SetUp() override {
        host::Machine m = host::DefaultMachine();
        m.desktopWidth = 1024;
        m.desktopHeight = 768;
        m.desktopBitsPerPixel = 32;
        host::SetCurrentMachine(m);
        Win32Test::SetUp();
    }
    // Paints like the shell's held window: black client area, white text in the middle.
    void PaintHeld(HWND w, const char* text) {
        HDC dc = GetDC(w);
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, 0xFFFFFF);
        RECT r;
        GetClientRect(w, &r);
        // With the null pen, a rectangle leaves out its last row and column. Adding 1 on both
        // sides makes the fill reach the edge of the client area.
        Rectangle(dc, r.left, r.top, r.right + 1, r.bottom + 1);
        SIZE s;
        GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &s);
        // For "Paused", 6 glyphs of 12 x 20 measure 72 x 20. In a 640 x 480 client area the text
        // starts at (284, 230), which is (384, 330) on the desktop.
        TextOutA(dc, (r.right - s.cx) / 2, (r.bottom - s.cy) / 2, text, static_cast<int>(std::strlen(text)));
        // SelectObject returns the object it replaces, so these lines restore the old pen and
        // brush and also check that the stock ones were in use.
        EXPECT_EQ(SelectObject(dc, oldPen), GetStockObject(NULL_PEN));
        EXPECT_EQ(SelectObject(dc, oldBrush), GetStockObject(BLACK_BRUSH));
        ReleaseDC(w, dc);
    }
};

TEST_F(GdiTest, HeldWindowTextLandsInTheClientAreaOfTheDesktop) {
    HWND w = MakeWindow();
    SetMenu(w, CreateMenu());
    // The fill is neither black nor white, so pixels the painting did not touch can be told from
    // both of its colours.
    std::memset(host::Desktop::Instance().Bits(), 0x40, host::Desktop::Instance().Pitch() * 768);
    PaintHeld(w, "Paused");
    // Client area (100, 100)-(740, 580): black with white text in the middle; outside untouched.
    EXPECT_EQ(Pixel(100, 100), 0u);
    EXPECT_EQ(Pixel(739, 579), 0u);
    EXPECT_EQ(Pixel(99, 100), 0x404040u);
    EXPECT_EQ(Pixel(740, 300), 0x404040u);
    int white = 0;
    for (LONG y = 330; y < 350; ++y)
        for (LONG x = 380; x < 460; ++x) white += Pixel(x, y) == 0xFFFFFFu;
    EXPECT_GT(white, 100);  // "Paused": 6 glyphs of 12 x 20 around (420, 340)
    // The column through the middle of the text stays black above it, since the glyphs begin at
    // row 330.
    for (LONG y = 100; y < 320; ++y) EXPECT_EQ(Pixel(420, y), 0u);
}

TEST_F(GdiTest, WindowDcTakesScreenCoordinatesAndTheNullPenLeavesTheLastRowAndColumn) {
    HWND w = MakeWindow();
    SetMenu(w, CreateMenu());
    std::memset(host::Desktop::Instance().Bits(), 0, host::Desktop::Instance().Pitch() * 768);
    HDC dc = GetWindowDC(w);
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    POINT o{0, 0};
    ClientToScreen(w, &o);
    // The rectangle spans 100 to 110 with its end excluded, and the null pen takes away one more,
    // so 108 is the last white row and column.
    ASSERT_TRUE(Rectangle(dc, o.x, o.y, o.x + 10, o.y + 10));
    EXPECT_EQ(Pixel(100, 100), 0xFFFFFFu);
    EXPECT_EQ(Pixel(108, 108), 0xFFFFFFu);
    EXPECT_EQ(Pixel(109, 108), 0u);
    EXPECT_EQ(Pixel(108, 109), 0u);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    // With a real pen only the excluded end is left out, so the outline lies on 200 and 203 and
    // the white inside covers 201 and 202.
    Rectangle(dc, 200, 200, 204, 204);  // outline black, inside white
    EXPECT_EQ(Pixel(200, 200), 0u);
    EXPECT_EQ(Pixel(201, 201), 0xFFFFFFu);
    EXPECT_EQ(Pixel(203, 203), 0u);
    EXPECT_EQ(ReleaseDC(w, dc), 1);
    EXPECT_EQ(GetDeviceCaps(nullptr, BITSPIXEL), 32);
}

TEST_F(GdiTest, ScreenshotOfTheClientAreaIsA24BitBmp) {
    HWND w = MakeWindow();
    SetMenu(w, CreateMenu());
    PaintHeld(w, "Paused");
    const std::string path =
        (std::filesystem::temp_directory_path() / ("held_" + std::to_string(::getpid()) + ".bmp")).string();
    std::string error;
    ASSERT_TRUE(win32host::WriteClientScreenshot(w, path.c_str(), error)) << error;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // 640 x 480 pixels of 3 bytes and 54 bytes of headers make 921,654 bytes, so the buffer has
    // room to spare. It is then cut to the number of bytes read.
    std::vector<std::uint8_t> bytes(2000000);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    std::remove(path.c_str());
    win32host::DecodedBitmap bmp;
    ASSERT_TRUE(win32host::DecodeBmp(bytes.data(), bytes.size(), bmp, error)) << error;
    EXPECT_EQ(bmp.width, 640);
    EXPECT_EQ(bmp.height, 480);
    // The file has 24 bits per pixel although the desktop has 32.
    EXPECT_EQ(bmp.bitsPerPixel, 24);
}

TEST_F(GdiTest, ResourceBitmapsLoadAndReportTheirRowsAndColours) {
    // A 2 x 2, 8-bit picture with a 2-entry colour table.
    std::vector<unsigned char> file(14 + 40 + 8 + 8, 0);
    // Copies the value in the machine's own byte order, which matches the BMP format on a
    // little-endian machine.
    auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&file[at], &v, 4); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<std::uint32_t>(file.size()));
    // The pixels start after the 14-byte file header, the 40-byte info header and two 4-byte
    // colour entries, at offset 62.
    put32(10, 14 + 40 + 8);
    put32(14, 40);
    put32(18, 2);
    put32(22, 2);
    file[26] = 1;
    file[28] = 8;
    put32(46, 2);
    file[54 + 4] = 0xFF;  // entry 1: blue
    // Each row is 2 index bytes and 2 bytes of padding, so the two rows fill the last 8 bytes of
    // the file.
    file[62] = 1;         // bottom row: 1, 0
    // Static, so the registered bytes outlive the test body.
    static std::vector<unsigned char> kept;
    kept = file;
    win32host::RegisterResource(win32host::kResourceBitmap, "BMP_TEST", 0, kept.data(), kept.size());

    // The lower-case name must find the resource registered in upper case.
    HANDLE h = LoadImageA(GetModuleHandleA(nullptr), "bmp_test", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    ASSERT_NE(h, nullptr);
    // Without a module and without LR_LOADFROMFILE, the registered resource must not be found.
    EXPECT_EQ(LoadImageA(nullptr, "BMP_TEST", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION), nullptr);
    BITMAP bm{};
    ASSERT_EQ(GetObjectA(static_cast<HGDIOBJ>(h), sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 2);
    EXPECT_EQ(bm.bmHeight, 2);
    EXPECT_EQ(bm.bmWidthBytes, 4);
    EXPECT_EQ(bm.bmBitsPixel, 8);
    // The bits keep the file's order with the bottom row first, so the first byte is index 1.
    EXPECT_EQ(static_cast<const BYTE*>(bm.bmBits)[0], 1);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, static_cast<HGDIOBJ>(h));
    RGBQUAD table[256];
    // The call is offered 256 entries but reports the 2 that the picture has.
    EXPECT_EQ(GetDIBColorTable(dc, 0, 256, table), 2u);
    EXPECT_EQ(table[1].rgbBlue, 0xFF);
    // A bitmap selected into a device context cannot be deleted. The old one has to be selected
    // back first, after which the same call succeeds.
    EXPECT_FALSE(DeleteObject(static_cast<HGDIOBJ>(h)));  // still selected
    SelectObject(dc, old);
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_TRUE(DeleteObject(static_cast<HGDIOBJ>(h)));
    EXPECT_EQ(GetObjectA(static_cast<HGDIOBJ>(h), sizeof bm, &bm), 0);
    EXPECT_EQ(LoadImageA(nullptr, "/no/such/file.bmp", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_LOADFROMFILE),
              nullptr);
}

// Counts the hook's calls. It stands outside the test because a lambda without captures cannot
// reach a local variable.
int answered = 0;
TEST(MessageBox, PolicyAnswersAndTheHookMayAnswerFirst) {
    ::unsetenv("TORLITH_MESSAGEBOX");
    EXPECT_EQ(MessageBoxA(nullptr, "Question", "Caption", MB_OKCANCEL), IDOK);
    ::setenv("TORLITH_MESSAGEBOX", "cancel", 1);
    EXPECT_EQ(MessageBoxA(nullptr, "Question", "Caption", MB_OKCANCEL | MB_ICONWARNING), IDCANCEL);
    // A box with only an OK button has nothing to cancel, so the "cancel" policy still yields
    // IDOK.
    EXPECT_EQ(MessageBoxA(nullptr, "Final", "Caption", MB_OK | MB_ICONERROR), IDOK);
    ::unsetenv("TORLITH_MESSAGEBOX");
    win32host::SetMessageBoxHook([](HWND, const char*, const char*, UINT, void*) { return ++answered, IDCANCEL; },
                                 nullptr);
    // The variable is unset again, so the policy alone would answer IDOK; IDCANCEL can only come
    // from the hook.
    EXPECT_EQ(MessageBoxA(nullptr, "Question", "Caption", MB_OKCANCEL), IDCANCEL);
    win32host::SetMessageBoxHook(nullptr, nullptr);
    EXPECT_EQ(answered, 1);
}

}  // namespace

namespace {

TEST_F(GdiTest, IconsComeFromResourceIdsAndReachTheClassThroughTheirLowBits) {
    // Two bytes are not a readable picture, yet loading the icon still gives a handle.
    static const unsigned char icon[] = {'B', 'M'};
    win32host::RegisterResource(win32host::kResourceIcon, nullptr, 102, icon, sizeof icon);
    HICON h = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(102));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(103)), nullptr);
    HWND w = MakeWindow();
    // SetClassLongA takes a 32-bit value, so only the low half of a 64-bit handle is passed. The
    // call returns the previous value, which is how the second call shows what was stored.
    const LONG low = static_cast<LONG>(reinterpret_cast<std::intptr_t>(h));
    EXPECT_EQ(SetClassLongA(w, GCL_HICON, low), 0u);
    EXPECT_EQ(SetClassLongA(w, GCL_HICON, 0), static_cast<DWORD>(low));
}

TEST_F(GdiTest, AWindowShowsItsClassIconPictureTopRowFirst) {
    // A 2 x 2 24-bit BMP, bottom row first: blue, green / red, white.
    std::vector<unsigned char> bmp(54 + 16, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&bmp[at], &v, 4); };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, static_cast<std::uint32_t>(bmp.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, 2);
    put32(22, 2);
    bmp[26] = 1;
    bmp[28] = 24;
    // Each row is 6 bytes of blue, green, red and 2 bytes of padding. The first 8 bytes are the
    // bottom row.
    const unsigned char rows[16] = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
    std::memcpy(&bmp[54], rows, sizeof rows);
    win32host::RegisterResource(win32host::kResourceIcon, nullptr, 104, bmp.data(), bmp.size());
    static const unsigned char broken[] = {'B', 'M'};
    win32host::RegisterResource(win32host::kResourceIcon, nullptr, 105, broken, sizeof broken);

    HWND w = MakeWindow();
    // The ASSERT inside returns from the lambda only, not from the test.
    const auto setIcon = [&](int id) {
        HICON h = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id));
        ASSERT_NE(h, nullptr);
        SetClassLongA(w, GCL_HICON, static_cast<LONG>(reinterpret_cast<std::intptr_t>(h)));
    };
    setIcon(104);
    host::WindowView view = win32host::MainWindowView();
    ASSERT_NE(view.icon, nullptr);
    ASSERT_EQ(view.iconWidth, 2);
    ASSERT_EQ(view.iconHeight, 2);
    // Pixels are 0xAARRGGBB with full alpha, top row first, so the file's second row comes out at
    // index 0.
    EXPECT_EQ(view.icon[0], 0xFFFF0000u);  // red, top left
    EXPECT_EQ(view.icon[1], 0xFFFFFFFFu);
    EXPECT_EQ(view.icon[2], 0xFF0000FFu);  // blue, bottom left
    EXPECT_EQ(view.icon[3], 0xFF00FF00u);
    setIcon(105);  // a picture that cannot be read leaves the window without one
    // The view is fetched again, since the earlier one describes the previous icon.
    EXPECT_EQ(win32host::MainWindowView().icon, nullptr);
}

}  // namespace
