// Whole pictures: text windows drawn through the real device stand-in and its rasterizer into a 640 x 480
// 32-bit target over a cleared screen, compared with references that were looked at by eye.
//
// Each run writes its captures as <name>.bmp into the working directory. With TORLITH_UPDATE_REFERENCES=1
// the captures replace the references under tests/overlay/references/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "overlay/text_overlay.h"
#include "platform/api/d3d.h"
#include "platform/ddraw/ddraw_control.h"
#include "platform/host/machine.h"
#include "tests/common/pixel_formats.h"
#include "tests/common/surface_descs.h"

#ifndef TORLITH_OVERLAY_REFERENCES
#error "TORLITH_OVERLAY_REFERENCES must name the folder of the reference pictures"
#endif

namespace {

// The BMP code writes and expects rows without padding, so a new width must keep width times 3 a
// multiple of 4.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// 24-bit pixels, rows top first, bytes blue, green, red.
struct Picture {
    // The parentheses select the size constructor, giving 921,600 zero bytes; braces would be read
    // as a one-element list.
    std::vector<unsigned char> bgr = std::vector<unsigned char>(static_cast<std::size_t>(kWidth) * kHeight * 3);
};

// Low byte first, as BMP requires, whatever the byte order of the host: 0x1234 becomes 34 12.
void Put16(std::vector<unsigned char>& out, unsigned v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void Put32(std::vector<unsigned char>& out, unsigned v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Builds the file in memory, a 14-byte file header and a 40-byte info header followed by the
// pixels, and writes it in one go. Returns false if opening, writing or closing fails.
bool WriteBmp(const std::string& path, const Picture& p) {
    std::vector<unsigned char> file;
    const unsigned imageBytes = kWidth * kHeight * 3;  // 640 x 3 is a multiple of 4: no row padding
    file.push_back('B');
    file.push_back('M');
    Put32(file, 54 + imageBytes);
    Put32(file, 0);
    Put32(file, 54);
    Put32(file, 40);
    Put32(file, kWidth);
    Put32(file, kHeight);
    Put16(file, 1);
    Put16(file, 24);
    Put32(file, 0);
    Put32(file, imageBytes);
    Put32(file, 2835);
    Put32(file, 2835);
    Put32(file, 0);
    Put32(file, 0);
    // A positive height in the header means the bottom row is stored first, so the rows are
    // appended from the last to the first.
    for (int y = kHeight - 1; y >= 0; --y)
        file.insert(file.end(), p.bgr.begin() + static_cast<std::ptrdiff_t>(y) * kWidth * 3,
                    p.bgr.begin() + static_cast<std::ptrdiff_t>(y + 1) * kWidth * 3);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // The close comes first in the condition so that it also happens after a short write. Its
    // result matters because buffered data may only reach the disk here.
    return std::fclose(f) == 0 && ok;
}

// Reads back a picture written by WriteBmp; false for anything else.
bool ReadBmp(const std::string& path, Picture& p) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    // One byte larger than a valid file. A file with trailing data then fills the buffer
    // completely and fails the exact length check, as a short one does.
    std::vector<unsigned char> file(54 + static_cast<std::size_t>(kWidth) * kHeight * 3 + 1);
    const std::size_t got = std::fread(file.data(), 1, file.size(), f);
    std::fclose(f);
    if (got != file.size() - 1 || file[0] != 'B' || file[1] != 'M' || file[28] != 24) return false;
    // Puts a little-endian value together from single bytes, so the unaligned header fields can be
    // read on any host.
    auto at32 = [&](int o) { return file[o] | file[o + 1] << 8 | file[o + 2] << 16 | file[o + 3] << 24; };
    if (at32(18) != kWidth || at32(22) != kHeight || at32(10) != 54) return false;
    // Undoes the bottom-up order: picture row 0 comes from file row 479.
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(&p.bgr[static_cast<std::size_t>(y) * kWidth * 3],
                    &file[54 + static_cast<std::size_t>(kHeight - 1 - y) * kWidth * 3], kWidth * 3);
    return true;
}

// Each test gets its own DirectDraw object, target, device and initialised overlay. It draws
// between BeginScene and EndScene, then compares the target with a stored picture.
class OverlayPicture : public ::testing::Test {
protected:
    void SetUp() override {
        host::SetCurrentMachine(host::DefaultMachine());
        void* object = nullptr;
        ASSERT_EQ(DirectDrawCreateEx(nullptr, &object, IID_IDirectDraw7, nullptr), DD_OK);
        dd = static_cast<IDirectDraw7*>(object);
        ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&d3d)), DD_OK);

        // These masks put blue in the lowest byte, so a pixel lies in memory as blue, green, red
        // and one spare byte. Capture depends on that order.
        DDSURFACEDESC2 desc = ddtest::SurfaceDesc(kWidth, kHeight, ddtest::Rgb(32, 0xFF0000, 0x00FF00, 0x0000FF),
                                                  DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
        ASSERT_EQ(dd->CreateSurface(&desc, &target, nullptr), DD_OK);
        ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device), DD_OK);
        D3DVIEWPORT7 viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f};
        ASSERT_EQ(device->SetViewport(&viewport), DD_OK);
        // A mid grey-green field, so translucent boxes show what lies under them.
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF507060, 1.0f, 0), DD_OK);
        ASSERT_EQ(DTPrint3DInit(device, dd, kWidth, kHeight), 1);
    }

    void TearDown() override {
        // The overlay lets go of its surfaces while the device and the DirectDraw object are still
        // alive. TearDown also runs when an assertion in SetUp failed, hence the null checks
        // below.
        D3DTPrint3DRemoveAllWindows();
        D3DTPrint3DFreeTextures();
        if (device) device->Release();
        if (target) target->Release();
        if (d3d) d3d->Release();
        if (dd) dd->Release();
        // A reference leaked by the overlay or by the fixture shows up here, in the test that
        // caused it.
        EXPECT_EQ(ddraw::LiveObjectCount(), 0);
    }

    Picture Capture() {
        Picture p;
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof desc;
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_EQ(target->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        // Without pixels to read, the picture goes back all black.
        if (!desc.lpSurface) return p;
        for (int y = 0; y < kHeight; ++y) {
            // Rows are found through the reported pitch, which may be larger than 640 * 4 bytes.
            const BYTE* row = static_cast<const BYTE*>(desc.lpSurface) + static_cast<std::ptrdiff_t>(y) * desc.lPitch;
            for (int x = 0; x < kWidth; ++x)
                std::memcpy(&p.bgr[(static_cast<std::size_t>(y) * kWidth + x) * 3], row + x * 4, 3);
        }
        target->Unlock(nullptr);
        return p;
    }

    // The capture matches the reference when no channel of any pixel differs by more than a little
    // rounding, except for a few pixels along glyph edges.
    void CompareWithReference(const std::string& name) {
        // The capture is written before the reference is read, so there is a picture to look at
        // even when the reference is missing or differs.
        const Picture capture = Capture();
        ASSERT_TRUE(WriteBmp(name + ".bmp", capture));
        const std::string reference = std::string(TORLITH_OVERLAY_REFERENCES) + "/" + name + ".bmp";
        const char* update = std::getenv("TORLITH_UPDATE_REFERENCES");
        // In update mode nothing is compared: the test passes once the new reference has been
        // written.
        if (update && std::string(update) == "1") {
            ASSERT_TRUE(WriteBmp(reference, capture));
            return;
        }
        Picture expected;
        ASSERT_TRUE(ReadBmp(reference, expected)) << "missing reference " << reference;
        int differing = 0, worst = 0;
        for (std::size_t i = 0; i < capture.bgr.size(); i += 3) {
            // A pixel counts by its worst channel: differences of 6, 6 and 6 are tolerated, while
            // 7, 0 and 0 make it a differing pixel.
            int pixelWorst = 0;
            for (int c = 0; c < 3; ++c)
                pixelWorst = std::max(pixelWorst, std::abs(capture.bgr[i + c] - expected.bgr[i + c]));
            worst = std::max(worst, pixelWorst);
            if (pixelWorst > 6) ++differing;
        }
        // The two limits work together: up to 200 of the 307,200 pixels may be off by more than 6,
        // but none by more than 96.
        EXPECT_LE(differing, 200) << name << ": pixels off by more than 6 (worst " << worst << ")";
        EXPECT_LE(worst, 96) << name;
    }

    IDirectDraw7* dd = nullptr;
    IDirect3D7* d3d = nullptr;
    IDirectDrawSurface7* target = nullptr;
    IDirect3DDevice7* device = nullptr;
};

TEST_F(OverlayPicture, StandardWindowWithTitleAndText) {
    const int window = D3DTPrint3DCreateStandardWindow(
        1.0f, 1.0f, 45, "MARIVO Bump-mapping (1 of 2) ",
        "The bump-mapping technique is based in a 2D map that stores information about the roughness of a "
        "surface. \n\nThe render engine scans this map pixel by pixel and calculates the corresponding "
        "pertubation value that will be applied on the reflection map, creating high-definition shading over a "
        "flat surface. \n\n");
    ASSERT_GT(window, 0);
    device->BeginScene();
    D3DTPrint3DDisplayWindow(static_cast<unsigned>(window));
    // The position is in percent of the target, so the text starts at 1% of 640 = 6.4 and 45% of
    // 480 = 216 pixels.
    D3DTPrint3DScreenText(1.0f, 45.0f, 0.9f, 0xFFFF0000, "HARDWARE BUMPMAPPING NOT SUPPORTED");
    device->EndScene();
    CompareWithReference("standard_window");
}

TEST_F(OverlayPicture, HelpWindow) {
    const unsigned window = D3DTPrint3DCreateWindow(50, 3);
    D3DTPrint3DConfigureWindow(window, 0x80A00000, 0xFFFFFFFF, 0.5f, 1.0f, 87.0f, 45.0f, 12.0f);
    D3DTPrint3DWindowOptions(window, kPrint3DHideTitle);
    D3DTPrint3DWindowWrite(window, "(CURSOR, TRIGGERS) Move Wheel\n");
    D3DTPrint3DWindowWrite(window, "(A+CURSOR) Move Light\n");
    D3DTPrint3DWindowWrite(window, "(B,Y) Zoom");
    device->BeginScene();
    D3DTPrint3DDisplayWindow(window);
    // The scene is closed before the comparison locks the target to read it.
    device->EndScene();
    CompareWithReference("help_window");
}

}  // namespace
