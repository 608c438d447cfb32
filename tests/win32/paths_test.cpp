/*
 * Turns Windows-style paths into host paths and opens and deletes files through them, against a
 * small directory tree that the fixture builds on disk before a test and removes after it. The
 * path tests rely on its one file, captures/Screen00.bmp, being spelled differently from the names
 * they ask for. A separate test, without the fixture, checks the sizes reported for environment
 * variables.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/api/win32.h"

namespace {

class PathTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's tree.
        dir = std::filesystem::temp_directory_path() / ("win32_paths_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "captures");
        std::FILE* f = std::fopen((dir / "captures" / "Screen00.bmp").c_str(), "wb");
        std::fputs("x", f);
        std::fclose(f);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(PathTest, WindowsPathsFindTheirFilesWhateverTheCase) {
    const std::string base = dir.string();
    struct Case {
        std::string windows;
        std::string host;
    };
    // Parts that exist take their spelling on disk, so CAPTURES becomes captures; parts without a
    // match, such as NEWDIR, keep the spelling given. Backslashes become slashes and the drive
    // letter is dropped.
    const Case cases[] = {
        {base + "\\CAPTURES\\", base + "/captures/"},
        {base + "\\Captures\\SCREEN00.BMP", base + "/captures/Screen00.bmp"},
        {base + "/captures/Screen01.bmp", base + "/captures/Screen01.bmp"},  // a new file keeps its name
        {base + "\\NEWDIR\\a.bmp", base + "/NEWDIR/a.bmp"},
        {"C:" + base + "\\captures", base + "/captures"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(win32host::HostPath(c.windows.c_str()), c.host) << c.windows;
    EXPECT_EQ(win32host::HostPath(nullptr), "");
}

TEST_F(PathTest, ExclusiveCreationRefusesAnExistingFileAndDeleteRemoves) {
    const std::string existing = dir.string() + "\\CAPTURES\\screen00.bmp";
    // The x in the mode asks for a new file, so Screen00.bmp must be found despite the different
    // case for this to fail.
    EXPECT_EQ(win32host::OpenFile(existing.c_str(), "wbx"), nullptr);
    const std::string fresh = dir.string() + "\\CAPTURES\\Screen01.bmp";
    std::FILE* f = win32host::OpenFile(fresh.c_str(), "wbx");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(std::filesystem::exists(dir / "captures" / "Screen01.bmp"));
    EXPECT_TRUE(DeleteFileA(existing.c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir / "captures" / "Screen00.bmp"));
    EXPECT_FALSE(DeleteFileA(existing.c_str()));
    EXPECT_EQ(win32host::OpenFile((dir.string() + "\\missing\\x.bmp").c_str(), "rb"), nullptr);
}

TEST(Environment, VariablesReportTheSizeTheyNeed) {
    ::setenv("WIN32_TEST_VALUE", "abcdef", 1);
    char small[4];
    // Too small a buffer yields the size needed with the terminator, 6 + 1 = 7; a successful call
    // yields the length without it, 6.
    EXPECT_EQ(GetEnvironmentVariableA("WIN32_TEST_VALUE", small, sizeof small), 7u);
    char big[16];
    EXPECT_EQ(GetEnvironmentVariableA("WIN32_TEST_VALUE", big, sizeof big), 6u);
    EXPECT_STREQ(big, "abcdef");
    EXPECT_EQ(GetEnvironmentVariableA("WIN32_TEST_NOT_SET_ANYWHERE", big, sizeof big), 0u);
}

}  // namespace
