// File handles and renames: what the capture relies on to never destroy a file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/api/win32.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a folder with a regular file and a link whose target does not exist. The link
// tells apart code that looks at the name itself from code that follows it.
class FileTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("win32_files_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "old.bmp") << "old";
        fs::create_symlink(dir / "target", dir / "link.bmp");  // points nowhere
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path(const char* name) const { return (dir / name).string(); }
    std::string Text(const char* name) const {
        std::ifstream in(dir / name);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // CREATE_NEW asks for failure when the name is already taken.
    HANDLE CreateNew(const char* name) const {
        return CreateFileA(Path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
};

TEST_F(FileTest, CreateNewMakesOnlyAFreshFile) {
    for (const char* taken : {"old.bmp", "link.bmp"}) {
        EXPECT_EQ(CreateNew(taken), INVALID_HANDLE_VALUE) << taken;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS)) << taken;
    }
    // Creating through the dangling link would have made "target".
    EXPECT_FALSE(fs::exists(dir / "target")) << "the link was followed";
    // The backslash separates folders here, and the folder "missing" does not exist, so the error
    // concerns the path and not the file.
    EXPECT_EQ(CreateNew("missing\\new.bmp"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    HANDLE file = CreateNew("new.bmp");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
    EXPECT_EQ(written, 3u);
    EXPECT_TRUE(FlushFileBuffers(file));
    EXPECT_TRUE(CloseHandle(file));
    // The handle ended with the first close, so both closing it again and writing to it must fail.
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(WriteFile(file, "abc", 3, &written, nullptr));
    // The refused write must not have added a second "abc".
    EXPECT_EQ(Text("new.bmp"), "abc");
}

TEST_F(FileTest, MovesReplaceOnlyWhenAskedAndNeverFollowALink) {
    std::ofstream(dir / "a.tmp") << "new";
    // Without MOVEFILE_REPLACE_EXISTING an existing name (a file, or a link to nowhere) stays as it was.
    for (const char* taken : {"old.bmp", "link.bmp"}) {
        EXPECT_FALSE(MoveFileExA(Path("a.tmp").c_str(), Path(taken).c_str(), MOVEFILE_WRITE_THROUGH)) << taken;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << taken;
    }
    EXPECT_EQ(Text("old.bmp"), "old");
    // is_symlink examines the entry itself, whereas exists would follow the link and report false
    // for a missing target.
    EXPECT_TRUE(fs::is_symlink(dir / "link.bmp"));
    EXPECT_TRUE(MoveFileExA(Path("a.tmp").c_str(), Path("free.bmp").c_str(), 0));
    EXPECT_EQ(Text("free.bmp"), "new");
    // A move leaves nothing under the source name.
    EXPECT_FALSE(fs::exists(dir / "a.tmp"));
    // With it, the name's entry is replaced: a link becomes the file, its target is not touched.
    EXPECT_TRUE(MoveFileExA(Path("free.bmp").c_str(), Path("link.bmp").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(fs::is_symlink(dir / "link.bmp"));
    EXPECT_EQ(Text("link.bmp"), "new");
    EXPECT_FALSE(fs::exists(dir / "target"));
}

}  // namespace
