// The shell's texture loader: format choice, the loading line, the texture list and its refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "shell/direct3d_setup.h"
#include "shell/rendering_choice.h"
#include "shell/shell_identity.h"
#include "shell/texture_list.h"
#include "shell/texture_loader.h"
#include "tests/common/no_application.h"
#include "tests/texture_pipeline/fakes.h"

using fake::Image;
using fake::LogCapture;

namespace {

// Runs D3DFESelectTextureFormats and D3DFELoadTexture against a fake DirectDraw and a fake device,
// and checks the chosen formats, the log text, the texture list and the surfaces made. The code
// under test keeps its state in globals, so the fixture resets them and points them at its own
// fakes before a test, and releases the list afterwards. Pictures are found by name among bitmaps
// registered once for the suite; a leading t names the alpha partner. The tests that load do not
// select formats themselves: they set device.textureFormats first and the load picks from it.
const DDPIXELFORMAT k565 = fake::Rgb(16, 0xF800, 0x07E0, 0x001F);
const DDPIXELFORMAT k555 = fake::Rgb(16, 0x7C00, 0x03E0, 0x001F);
const DDPIXELFORMAT k1555 = fake::Rgb(16, 0x7C00, 0x03E0, 0x001F, 0x8000);
const DDPIXELFORMAT k4444 = fake::Rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000);

class ShellLoader : public ::testing::Test {
protected:
    // Runs once for the suite, so the tests share these pictures and must not depend on changing
    // them. T64 and tT64 differ in height (64 against 32) to provoke the size refusal, and T_PAL
    // is an 8-bit picture with no tT_PAL beside it, which serves two refusals.
    static void SetUpTestSuite() {
        Image colour(128, 128);
        // One marked pixel at the top left makes a flipped or shifted upload visible. 255, 128, 7
        // also gives a different result in 565 (0xFC00) and in 4444 (0x0F80 before alpha).
        colour.Set(0, 0, 255, 128, 7);
        fake::RegisterBitmap("T128", fake::BmpFile(colour));
        Image alpha(128, 128);
        // Alpha is carried in the red channel; green and blue stay 0 here.
        alpha.Set(0, 0, 255, 0, 0);
        fake::RegisterBitmap("tT128", fake::BmpFile(alpha));
        fake::RegisterBitmap("T64", fake::BmpFile(Image(64, 64)));
        fake::RegisterBitmap("tT64", fake::BmpFile(Image(64, 32)));
        fake::RegisterBitmap("T_PAL", fake::Bmp8File(4, 4, std::vector<RGBQUAD>(256), std::vector<BYTE>(16)));
    }
    // The load state is reset before the fakes are plugged in. The pointers must be set anew for
    // each test, because gtest builds a new fixture, and with it a new dd and device, every time.
    void SetUp() override {
        D3DFEResetLoadState();
        D3DFEInitialiseVariables();
        d3dfeObjects.directDraw = &dd;
        d3dfeObjects.device = &device;
        d3dfeRendering.driver = 0;
        d3dfeRendering.device = 0;
        // Order matters: the tests expect indices into this list, 0 for 565 up to 3 for 4444.
        device.textureFormats = {k565, k555, k1555, k4444};
    }
    // The list is released while dd and device still exist; only then are the global pointers
    // cleared, so that nothing points into a destroyed fixture. The last check turns any surface
    // leaked by a test into a failure of that test.
    void TearDown() override {
        D3DFEReleaseTextures();
        d3dfeObjects.directDraw = nullptr;
        d3dfeObjects.device = nullptr;
        EXPECT_EQ(dd.liveSurfaces, 0);
    }
    fake::DirectDraw dd;
    // False makes it a software device, which is why the loading test expects system memory for
    // the final texture.
    fake::Device device{false};
};

}  // namespace

TEST_F(ShellLoader, ChoosesTheBestSixteenBitFormats) {
    ASSERT_EQ(D3DFESelectTextureFormats(&device), 1);
    EXPECT_EQ(d3dfeTextures.formatCount, 4);
    EXPECT_EQ(d3dfeTextures.opaqueFormat, 0);       // 565 over 555
    EXPECT_EQ(d3dfeTextures.translucentFormat, 3);  // 4444 over 1555

    // An index of -1 means that no format of that kind was found. The selection still returns 1 in
    // that case and only logs a warning.
    struct Case {
        const char* what;
        std::vector<DDPIXELFORMAT> formats;
        int count, opaque, translucent;
    };
    DDPIXELFORMAT a8r3g3b2 = fake::Rgb(16, 0xE0, 0x1C, 0x03, 0xFF00);
    DDPIXELFORMAT luminance = fake::Luminance(8, 0xFF, 0);
    // Indices count the accepted formats, not the offered ones: in the second row 555 is offered
    // fourth but becomes index 0, because the three before it are skipped. Deep formats are kept
    // in the list (count 2) without being eligible. In the third row two equal 555 formats compete
    // and the earlier, index 1, wins.
    const Case cases[] = {
        {"only deep formats",
         {fake::Rgb(32, 0xFF0000, 0xFF00, 0xFF), fake::Rgb(24, 0xFF0000, 0xFF00, 0xFF)},
         2,
         -1,
         -1},
        {"A8R3G3B2, luminance and palettes are skipped", {a8r3g3b2, luminance, fake::Palettised(8), k555}, 1, 0, -1},
        {"equal sums keep the earlier", {k1555, k555, fake::Rgb(16, 0x7C00, 0x03E0, 0x001F)}, 3, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device.textureFormats = c.formats;
        LogCapture log;
        ASSERT_EQ(D3DFESelectTextureFormats(&device), 1);
        EXPECT_EQ(d3dfeTextures.formatCount, c.count);
        EXPECT_EQ(d3dfeTextures.opaqueFormat, c.opaque);
        EXPECT_EQ(d3dfeTextures.translucentFormat, c.translucent);
        // Checked in both directions: the warning must appear when the index is -1 and must be
        // absent otherwise.
        EXPECT_EQ(log.Has("Torlith *WARNING* : No opaque texture format was found.\n"), c.opaque == -1);
        EXPECT_EQ(log.Has("Torlith *WARNING* : No translucent texture format was found.\n"), c.translucent == -1);
    }
    // Failed enumeration is an error, unlike a list without a usable format, so the function
    // returns 0. The whole log is compared, which also pins that this message ends without a
    // newline.
    device.failEnum = true;
    LogCapture log;
    EXPECT_EQ(D3DFESelectTextureFormats(&device), 0);
    EXPECT_EQ(log.text, "Torlith *ERROR* : Enumeration of texture formats failed.");
}

TEST_F(ShellLoader, LoadsUprightIntoTheList) {
    LogCapture log;
    IDirectDrawSurface7* texture = nullptr;
    ASSERT_EQ(D3DFELoadTexture("T128", 0, &texture), 1) << log.text;
    // 5650 lists the bits of red, green, blue and alpha. The size is 128 * 128 * 2 = 32768 bytes.
    EXPECT_TRUE(log.Has("Torlith : Loading texture from resource : T128 (128*128) 5650  -> 32768 Bytes\n")) << log.text;
    EXPECT_EQ(d3dfeTextures.count, 1);
    EXPECT_EQ(d3dfeTextures.surfaces[0], texture);
    // Two surfaces are made for one texture: a system-memory one to fill (0x1800, texture and
    // system memory) and the final one, which adds the allocate-on-load flag 0x4000000.
    ASSERT_EQ(dd.created.size(), 2u);
    EXPECT_EQ(dd.created[0].ddsCaps.dwCaps, 0x1800u);
    EXPECT_EQ(dd.created[1].ddsCaps.dwCaps, 0x4001800u);  // software device
    auto* surface = static_cast<fake::Surface*>(texture);
    // The word is put together low byte first. Red 255 gives 0xF800, green 128 >> 2 = 32 gives
    // 0x0400 and blue 7 >> 3 gives 0, together 0xFC00.
    EXPECT_EQ(surface->Row(0)[0] | (surface->Row(0)[1] << 8), 0xFC00);  // the picture's top-left pixel
    // The list and the caller share one reference. The test therefore does not release the
    // texture; TearDown does it through the list.
    EXPECT_EQ(surface->refs, 1);
}

TEST_F(ShellLoader, TranslucentLoads) {
    LogCapture log;
    IDirectDrawSurface7* texture = nullptr;
    ASSERT_EQ(D3DFELoadTexture("T128", 1, &texture), 1);
    EXPECT_TRUE(log.Has("Torlith : Loading texture from resource : (t)T128 (128*128) 4444  -> 32768 Bytes\n"))
        << log.text;
    auto* surface = static_cast<fake::Surface*>(texture);
    // Alpha 255, red 255, green 128 and blue 7 keep their top four bits: F, F, 8, 0.
    EXPECT_EQ(surface->Row(0)[0] | (surface->Row(0)[1] << 8), 0xFF80);

    // Without alpha formats the load goes on opaque.
    D3DFEReleaseTextures();
    // Works only because the release above makes the next load choose its formats again; the
    // earlier choice would still name 4444.
    device.textureFormats = {k565};
    LogCapture opaque;
    ASSERT_EQ(D3DFELoadTexture("T128", 1, &texture), 1);
    EXPECT_TRUE(opaque.Has("Torlith *WARNING* : No Translucent texture format was found\nTexture forced to opaque.\n"));
    // Without the (t) prefix and with 5650, so the alpha picture plays no part in the fallback.
    EXPECT_TRUE(opaque.Has("resource : T128 (128*128) 5650"));
}

TEST_F(ShellLoader, Refusals) {
    struct Case {
        const char* what;
        const char* name;
        int translucent;
        // Breaks one thing in the fakes before the load; null leaves them as they are. The lambdas
        // capture nothing, which is what lets them convert to a plain function pointer.
        void (*arrange)(fake::DirectDraw&, fake::Device&);
        const char* line;
    };
    // Each row fails for one reason, from lookup through to the final Load(). T_PAL is asked for
    // twice: as translucent it is refused for its missing partner, as opaque for its 8-bit depth.
    // The 1000 free bytes are far below the 32768 that T128 needs, and here that refuses the load,
    // whereas D3DTTextureUpload alone merely warns.
    const Case cases[] = {
        {"missing picture", "NOPE", 0, nullptr, "Torlith *WARNING* : File NOPE not found\n"},
        {"missing alpha picture", "T_PAL", 1, nullptr, "Torlith *WARNING* : File tT_PAL not found.\n"},
        {"alpha of another size", "T64", 1, nullptr,
         "Torlith *WARNING* : Dimensions of texture and translucent texture do not match.\n"},
        {"too little memory", "T128", 0,
         [](fake::DirectDraw& dd, fake::Device&) { dd.freeMemory[0] = dd.freeMemory[1] = 1000; },
         "Torlith *WARNING* : Not enough memory to allocate texture.\n"},
        {"no 16-bit format", "T128", 0,
         [](fake::DirectDraw&, fake::Device& d) { d.textureFormats = {fake::Rgb(32, 0xFF0000, 0xFF00, 0xFF)}; },
         "Torlith *WARNING* : No Opaque format supported.\n"},
        {"8-bit picture", "T_PAL", 0, nullptr, "Torlith *WARNING* : T_PAL is not a 24-bit picture.\n"},
        {"creation fails", "T128", 0, [](fake::DirectDraw& dd, fake::Device&) { dd.failCreate = true; },
         "Torlith *WARNING* : Failed to create texture surface.\n"},
        {"load fails", "T128", 0, [](fake::DirectDraw&, fake::Device& d) { d.failLoad = true; },
         "Torlith *WARNING* : Load() failed.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the previous row: the release drops the chosen formats and the new device clears
        // failLoad. Without it the row with only a 32-bit format would spoil those after it.
        D3DFEReleaseTextures();
        device = fake::Device(false);
        device.textureFormats = {k565, k555, k1555, k4444};
        dd.failCreate = false;
        dd.freeMemory[0] = dd.freeMemory[1] = 8u << 20;
        if (c.arrange != nullptr) c.arrange(dd, device);
        LogCapture log;
        // Any non-null value will do; it is never used as a surface. It shows that a refusal
        // clears the caller's pointer.
        IDirectDrawSurface7* texture = reinterpret_cast<IDirectDrawSurface7*>(&dd);
        EXPECT_EQ(D3DFELoadTexture(c.name, c.translucent, &texture), 0);
        EXPECT_TRUE(log.Has(c.line)) << log.text;
        EXPECT_EQ(texture, nullptr);
        EXPECT_EQ(d3dfeTextures.count, 0);
        // Matters most for the last row, where surfaces already exist when Load() fails and have
        // to be given back.
        EXPECT_EQ(dd.liveSurfaces, 0);
    }
}

// A picture that is there but cannot be read says why, after the line the loader has always logged: as a
// file named by its path, through the platform's own reader, and as a resource.
TEST_F(ShellLoader, UnreadablePicturesLogTheReadersReason) {
    std::vector<BYTE> rowTooLong = fake::BmpFile(Image(4, 4));
    // Still positive as a signed 32-bit number, 2147483632, but three bytes for each pixel no
    // longer fit in 32 bits.
    const DWORD width = 0x7FFFFFF0;
    std::memcpy(&rowTooLong[18], &width, 4);  // biWidth
    const std::string path = ::testing::TempDir() + "torlith_row_too_long.bmp";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(rowTooLong.data(), 1, rowTooLong.size(), file), rowTooLong.size());
    // Closed before the load, so that the bytes are on disk when the loader opens the file by its
    // path.
    std::fclose(file);
    std::vector<BYTE> twoPlanes = fake::BmpFile(Image(4, 4));
    twoPlanes[26] = 2;  // biPlanes
    fake::RegisterBitmap("T_TWO_PLANES", twoPlanes);

    struct Case {
        std::string name, reason;
    } cases[] = {
        {path, "row too long (2147483632 pixels)"},
        {"T_TWO_PLANES", "bad plane count 2 (must be 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        IDirectDrawSurface7* texture = nullptr;
        EXPECT_EQ(D3DFELoadTexture(c.name.c_str(), 0, &texture), 0);
        // Equality instead of a search: both lines, in this order, and nothing after them.
        EXPECT_EQ(log.text, "Torlith *WARNING* : File " + c.name + " not found\nTorlith *WARNING* : " + c.name +
                                ": not a valid BMP: " + c.reason + "\n");
        EXPECT_EQ(texture, nullptr);
    }
    // Reached even when a check in the loop fails, since those are EXPECT and not ASSERT.
    std::remove(path.c_str());
}

TEST_F(ShellLoader, ListLimitAndMissingObjects) {
    // Only the counter is raised and the slots stay as they were. It has to go back to 0 before
    // TearDown, or the release would go by a count that no surfaces stand behind.
    d3dfeTextures.count = D3DFE_MAX_TEXTURES;
    LogCapture log;
    IDirectDrawSurface7* texture = reinterpret_cast<IDirectDrawSurface7*>(&dd);
    EXPECT_EQ(D3DFELoadTexture("T128", 0, &texture), 0);
    EXPECT_EQ(log.text, "Torlith *WARNING* : Reached maximum number of textures.\n");
    EXPECT_EQ(texture, nullptr);
    d3dfeTextures.count = 0;

    // One missing object is enough, as directDraw is still set. This check comes before the loader
    // clears the output pointer, so the pointer survives here, while at the list limit it becomes
    // null.
    d3dfeObjects.device = nullptr;
    texture = reinterpret_cast<IDirectDrawSurface7*>(&dd);
    LogCapture early;
    EXPECT_EQ(D3DFELoadTexture("T128", 0, &texture), 0);
    EXPECT_EQ(early.text, "Torlith *ERROR* : DirectDraw/Direct3D are NOT initialised -> Can't load texture.\n");
    EXPECT_EQ(texture, reinterpret_cast<IDirectDrawSurface7*>(&dd));  // not touched
}
