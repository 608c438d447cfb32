// Screen capture: the file layout, the pixel conversion, the file numbering and the failure paths.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/common/pixel_formats.h"
#include "tests/shell/shell_fixture.h"

namespace fs = std::filesystem;

namespace {
// Sixteen bits means 5-6-5 masks. The 24 and 32 bit formats share one set of masks, which puts
// blue first in memory on a little-endian machine.
DDPIXELFORMAT RgbFormat(DWORD bits) {
    return bits == 16 ? ddtest::Rgb(16, 0xF800, 0x07E0, 0x001F) : ddtest::Rgb(bits, 0xFF0000, 0x00FF00, 0x0000FF);
}

// A file that cannot be opened gives an empty vector, so callers assert the size before they index
// into it.
std::vector<unsigned char> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

DWORD Le32(const std::vector<unsigned char>& b, std::size_t at) {
    // The top byte is cast before the shift because as a promoted int a value of 0x80 or more
    // would reach the sign bit. The bytes 36 10 0E 00 give 0x0E1036 = 921654. The caller must make
    // sure that four bytes are there.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<DWORD>(b[at + 3]) << 24);
}

// Gives each test an empty folder of its own and a DirectDraw object. A test calls MakeSource to
// put a surface into d3dfeObjects.backBuffer, which the capture reads, then runs the capture with
// prefix and inspects the folder and the log.
class CaptureTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        dir = fs::temp_directory_path() / ("shell_capture_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The capture appends the file name directly to this string, so the closing slash is
        // needed.
        prefix = dir.string() + "/";
        ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&directDraw), IID_IDirectDraw7, nullptr), DD_OK);
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, and some tests make no surface, so both
        // pointers may be null. The surface goes before the object that created it, and the global
        // is cleared so that the next test does not find a released surface.
        if (d3dfeObjects.backBuffer) d3dfeObjects.backBuffer->Release();
        d3dfeObjects.backBuffer = nullptr;
        if (directDraw) directDraw->Release();
        fs::remove_all(dir);
        ShellTest::TearDown();
    }
    // A system-memory surface as the capture source; `fill` writes each row's bytes.
    void MakeSource(DWORD width, DWORD height, DWORD bits,
                    void (*fill)(unsigned char* row, DWORD width, DWORD y) = nullptr) {
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = width;
        desc.dwHeight = height;
        desc.ddpfPixelFormat = RgbFormat(bits);
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        ASSERT_EQ(directDraw->CreateSurface(&desc, &d3dfeObjects.backBuffer, nullptr), DD_OK);
        // Without a fill function the pixel values are left unspecified; tests that call it this
        // way look at sizes, names and messages.
        if (!fill) return;
        DDSURFACEDESC2 locked{};
        locked.dwSize = sizeof locked;
        ASSERT_EQ(d3dfeObjects.backBuffer->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
        // Rows are found through lPitch, which may be larger than the width times the bytes per
        // pixel.
        for (DWORD y = 0; y < height; ++y)
            fill(static_cast<unsigned char*>(locked.lpSurface) + y * locked.lPitch, width, y);
        d3dfeObjects.backBuffer->Unlock(nullptr);
    }
    void TakeAllNames() {
        // Takes Screen00 to Screen98, the whole range the capture tries; Screen99 is left out on
        // purpose, and a test checks that it is not created. Each file holds one byte, so an
        // overwritten one is easy to tell.
        for (int n = 0; n < 99; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "Screen%02d.bmp", n);
            std::ofstream(dir / name) << "x";
        }
    }
    // Temporary files left in the folder.
    int Temporaries() const {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(dir)) n += entry.path().extension() == ".tmp";
        return n;
    }
    // A capture with files limited to `bytes`: the disk is "full" past them.
    int CaptureWithFileSizeLimit(rlim_t bytes) {
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with an error that the capture can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        // Lowering the soft limit and leaving the hard one alone is what allows an ordinary
        // process to raise it again afterwards.
        small.rlim_cur = bytes;
        // -1 is neither of the capture's results, so a test expecting 0 fails instead of passing
        // without a limit.
        if (setrlimit(RLIMIT_FSIZE, &small) != 0) return -1;
        const int result = D3DFEScreenCapture(prefix.c_str());
        // The limit holds for the whole process, so it is put back before the test writes anything
        // else.
        setrlimit(RLIMIT_FSIZE, &old);
        return result;
    }
    fs::path dir;
    std::string prefix;
    IDirectDraw7* directDraw = nullptr;
};

TEST_F(CaptureTest, LayoutOfA640By480Capture) {
    // Blue carries x and green carries y, so a byte in the file tells which pixel it came from.
    // The 0xEE in the fourth byte has no place in the 24-bit output.
    MakeSource(640, 480, 32, [](unsigned char* row, DWORD width, DWORD y) {
        for (DWORD x = 0; x < width; ++x) {
            row[4 * x + 0] = static_cast<unsigned char>(x);  // blue
            row[4 * x + 1] = static_cast<unsigned char>(y);  // green
            row[4 * x + 2] = 0x77;                           // red
            row[4 * x + 3] = 0xEE;
        }
    });
    d3dfeRun.suspended = false;
    ASSERT_EQ(D3DFEScreenCapture(prefix.c_str()), 1) << log;
    EXPECT_EQ(d3dfeRun.suspended, 0);
    const std::vector<unsigned char> file = ReadFile(dir / "Screen00.bmp");
    // A row takes 640 * 3 = 1920 bytes, already a multiple of four, so the pixels take 1920 * 480
    // = 921600 and the two headers 14 + 40 = 54.
    ASSERT_EQ(file.size(), 921654u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(Le32(file, 2), 921654u);
    EXPECT_EQ(Le32(file, 10), 54u);
    EXPECT_EQ(Le32(file, 14), 40u);
    EXPECT_EQ(Le32(file, 18), 640u);
    // A positive height marks the rows as stored from the bottom up, which the pixel checks below
    // depend on.
    EXPECT_EQ(Le32(file, 22), 480u);
    EXPECT_EQ(file[26], 1);
    EXPECT_EQ(file[28], 24);
    EXPECT_EQ(Le32(file, 30), 0u);
    EXPECT_EQ(Le32(file, 34), 921600u);
    // The first stored row is the bottom row (y = 479); pixel x = 5 there.
    EXPECT_EQ(file[54 + 15 + 0], 5);
    // Pixel 5 starts 15 bytes into the row. The fill kept just the low byte of y, so row 479 shows
    // up as 223.
    EXPECT_EQ(file[54 + 15 + 1], 479 & 0xFF);
    EXPECT_EQ(file[54 + 15 + 2], 0x77);
    EXPECT_TRUE(Logged("Torlith : Saving " + prefix + "Screen00.bmp\n"));
    EXPECT_TRUE(Logged("Torlith : Screen capture successful\n"));
}

TEST_F(CaptureTest, RowsArePaddedToFourBytes) {
    MakeSource(642, 100, 24, [](unsigned char* row, DWORD width, DWORD) { std::memset(row, 0xAB, width * 3); });
    ASSERT_EQ(D3DFEScreenCapture(prefix.c_str()), 1) << log;
    const std::vector<unsigned char> file = ReadFile(dir / "Screen00.bmp");
    // 642 * 3 = 1926 bytes are padded to 1928, and 100 such rows plus 54 make 192854. The bytes
    // checked below are the last of the first row, its two zero padding bytes and the first of the
    // second row.
    ASSERT_EQ(file.size(), 192854u);
    EXPECT_EQ(Le32(file, 34), 192800u);
    EXPECT_EQ(file[54 + 1925], 0xAB);
    EXPECT_EQ(file[54 + 1926], 0);
    EXPECT_EQ(file[54 + 1927], 0);
    EXPECT_EQ(file[54 + 1928], 0xAB);
}

TEST_F(CaptureTest, SixteenBitPixelsKeepTheirHighBits) {
    MakeSource(4, 1, 16, [](unsigned char* row, DWORD, DWORD) {
        const unsigned short pixels[4] = {0xFFFF, 0xF800, 0x07E0, 0x001F};
        std::memcpy(row, pixels, sizeof pixels);
    });
    ASSERT_EQ(D3DFEScreenCapture(prefix.c_str()), 1) << log;
    const std::vector<unsigned char> file = ReadFile(dir / "Screen00.bmp");
    ASSERT_EQ(file.size(), 54u + 12u);
    // Pixels come out as blue, green, red. Five bits are shifted up by three and six by two, with
    // zeros below, so full white becomes F8 FC F8 and not FF FF FF.
    const unsigned char expected[12] = {0xF8, 0xFC, 0xF8, 0, 0, 0xF8, 0, 0xFC, 0, 0xF8, 0, 0};
    EXPECT_EQ(std::memcmp(file.data() + 54, expected, 12), 0);
}

TEST_F(CaptureTest, NumbersGoOnFromTheFirstFreeOne) {
    MakeSource(8, 8, 32);
    for (int n = 0; n < 5; ++n) std::ofstream(dir / ("Screen0" + std::to_string(n) + ".bmp")) << "x";
    ASSERT_EQ(D3DFEScreenCapture(prefix.c_str()), 1);
    EXPECT_TRUE(fs::exists(dir / "Screen05.bmp"));
    // Still one byte long, so the file before the free number was not touched.
    EXPECT_EQ(fs::file_size(dir / "Screen04.bmp"), 1u);
}

TEST_F(CaptureTest, AllNamesTakenOverwritesScreen00) {
    MakeSource(8, 8, 32);
    TakeAllNames();
    ASSERT_EQ(D3DFEScreenCapture(prefix.c_str()), 1);
    EXPECT_TRUE(Logged("Torlith *WARNING* : Overwriting Screen00.bmp\n"));
    // Eight rows of 8 * 3 = 24 bytes need no padding: 54 + 192 = 246 bytes.
    EXPECT_EQ(fs::file_size(dir / "Screen00.bmp"), 54u + 8 * 24);
    EXPECT_FALSE(fs::exists(dir / "Screen99.bmp"));
    EXPECT_EQ(Temporaries(), 0);
}

TEST_F(CaptureTest, ANameThatAppearedIsNeverWrittenThrough) {
    MakeSource(8, 8, 32);
    // A link to nowhere does not "exist" for reading, but the capture must neither follow nor replace it.
    fs::create_symlink(dir / "elsewhere.bmp", dir / "Screen00.bmp");
    // An existence check follows the link, finds no target and would call Screen00 free. The
    // capture has to notice the taken name when it creates the file, and go on to Screen01.
    ASSERT_EQ(D3DFEScreenCapture(prefix.c_str()), 1) << log;
    EXPECT_FALSE(fs::exists(dir / "elsewhere.bmp"));
    EXPECT_TRUE(fs::is_symlink(dir / "Screen00.bmp"));
    EXPECT_EQ(fs::file_size(dir / "Screen01.bmp"), 54u + 8 * 24);
    EXPECT_TRUE(Logged("Torlith : Saving " + prefix + "Screen01.bmp\n")) << log;
    EXPECT_EQ(Temporaries(), 0);
}

// Every name taken and Screen00.bmp a link to a file outside the folder: the link is replaced by the capture,
// and the file it pointed to is left as it was.
TEST_F(CaptureTest, AllNamesTakenReplacesALinkAtScreen00WithoutFollowingIt) {
    MakeSource(8, 8, 32);
    TakeAllNames();
    // This path lies beside the test folder, not in it, so TearDown does not remove it and the
    // test does so itself at the end.
    const fs::path outside = dir.string() + "_outside.bmp";
    std::ofstream(outside) << "precious";
    fs::remove(dir / "Screen00.bmp");
    fs::create_symlink(outside, dir / "Screen00.bmp");
    ASSERT_EQ(D3DFEScreenCapture(prefix.c_str()), 1) << log;
    EXPECT_EQ(ReadFile(outside), std::vector<unsigned char>({'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
    // is_symlink looks at the entry itself, so this shows that the name now belongs to a regular
    // file and not to the link.
    EXPECT_FALSE(fs::is_symlink(dir / "Screen00.bmp"));
    EXPECT_EQ(fs::file_size(dir / "Screen00.bmp"), 54u + 8 * 24);
    EXPECT_EQ(Temporaries(), 0);
    fs::remove(outside);
}

// Every name taken and the disk full: the old Screen00.bmp stays whole and no temporary file is left.
TEST_F(CaptureTest, AllNamesTakenAndAFullDiskKeepTheOldScreen00) {
    MakeSource(640, 480, 32);
    TakeAllNames();
    // The capture needs 921654 bytes, so a limit of 100000 lets it start and makes it fail partway
    // through the pixels.
    const int result = CaptureWithFileSizeLimit(100000);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Logged("Torlith *WARNING* : Error in writing " + prefix + "Screen00.bmp.\n")) << log;
    // The old single byte survives, so the existing file may not be truncated or replaced before
    // the new contents are complete.
    EXPECT_EQ(ReadFile(dir / "Screen00.bmp"), std::vector<unsigned char>({'x'}));
    EXPECT_EQ(Temporaries(), 0);
}

TEST_F(CaptureTest, MissingFolderWarnsAndWritesNothing) {
    MakeSource(8, 8, 32);
    const std::string missing = prefix + "no_such_folder/";
    d3dfeRun.suspended = false;
    EXPECT_EQ(D3DFEScreenCapture(missing.c_str()), 0);
    EXPECT_TRUE(Logged("Torlith *WARNING* : Unable to write " + missing + "Screen00.bmp.\n"));
    EXPECT_EQ(d3dfeRun.suspended, 0);
    // Neither the missing folder nor a stray file may have been created.
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(CaptureTest, AWriteFailureLeavesNoPartialFile) {
    MakeSource(640, 480, 32);
    const int result = CaptureWithFileSizeLimit(100000);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Logged("Torlith *WARNING* : Error in writing " + prefix + "Screen00.bmp.\n")) << log;
    // Here Screen00 was free beforehand, so after the failure even that name must be gone, along
    // with any temporary file.
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_EQ(d3dfeRun.suspended, 0);
}

TEST_F(CaptureTest, NoSourceSurface) {
    // MakeSource is not called, so there is no back buffer, and the capture has to report that
    // instead of using a null surface.
    EXPECT_EQ(D3DFEScreenCapture(prefix.c_str()), 0);
    EXPECT_TRUE(Logged("Torlith *WARNING* : GetSurfaceDesc() failed in D3DFEScreenCapture()\n"));
}

TEST_F(CaptureTest, FileExists) {
    EXPECT_EQ(D3DFEFileExists((prefix + "none.bmp").c_str()), 0);
    std::ofstream(dir / "here.bmp") << "x";
    // The file on disk is named in lower case, so on a case-sensitive file system a plain lookup
    // of this name would miss it.
    EXPECT_EQ(D3DFEFileExists((prefix + "HERE.BMP").c_str()), 1) << "Windows-style names ignore case";
}
}  // namespace
