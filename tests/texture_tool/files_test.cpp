// The converter's file handling on its own: a name taken after the batch was planned is kept, inputs that
// are not regular files are refused without blocking, and identities see through links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "apps/texture/files.h"

namespace {

namespace fs = std::filesystem;

// Runs the file helpers against a real folder on disk, made empty for each test and deleted when
// the test's Folder goes out of scope. Tests write through WriteText, read back with Slurp and
// list the folder with Names, so leftovers show as well as wrong contents. The path depends only
// on the process id: separate test processes stay apart, but two Folders alive at once in one
// process would share and delete the same directory.
struct Folder {
    fs::path path = fs::temp_directory_path() / ("torlith_files_test_" + std::to_string(getpid()));
    Folder() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted before tests compare
        // whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The callback reports a failed fputs, which returns a negative value, as false. The result says
// whether the file was written; kept comes back separately.
bool WriteText(const std::string& path, const char* text, host::Existing existing, bool& kept, std::string& error) {
    return tool::WriteFileAtomically(
        path, [&](std::FILE* f, std::string&) { return std::fputs(text, f) >= 0; }, existing, kept, error);
}

TEST(ToolFiles, ATakenNameIsKeptUnlessReplacing) {
    Folder folder;
    const std::string out = folder / "out.dds";
    // Starts out true so that the check after the first write proves a successful call clears it.
    bool kept = true;
    std::string error;
    ASSERT_TRUE(WriteText(out, "first", host::Existing::Keep, kept, error)) << error;
    EXPECT_FALSE(kept);
    // A file that appeared since the plan looked: kept as it is, nothing of ours left beside it.
    EXPECT_FALSE(WriteText(out, "second", host::Existing::Keep, kept, error));
    EXPECT_TRUE(kept);
    EXPECT_EQ(Slurp(out), "first");
    // Comparing the whole listing also catches a temporary file left behind by the refused write.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.dds"});
    ASSERT_TRUE(WriteText(out, "third", host::Existing::Replace, kept, error)) << error;
    EXPECT_FALSE(kept);
    EXPECT_EQ(Slurp(out), "third");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.dds"});
}

TEST(ToolFiles, OnlyRegularFilesAreRead) {
    Folder folder;
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    std::vector<std::uint8_t> bytes;
    std::string error;
    // A pipe with no writer would block an ordinary open for ever.
    EXPECT_FALSE(tool::ReadWholeFile(folder / "pipe", bytes, error));
    EXPECT_EQ(error, "is not a regular file");
    EXPECT_FALSE(tool::ReadFileStart(folder / "pipe", 4, bytes, error));
    EXPECT_FALSE(tool::ReadWholeFile(folder.path.string(), bytes, error));
    EXPECT_EQ(error, "is a folder, not a file");
    EXPECT_FALSE(tool::ReadWholeFile(folder / "missing", bytes, error));
    // rfind from position 0 can only match at the start, so this tests the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(error.rfind("cannot open: ", 0), 0u) << error;
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read.
    std::ofstream(folder / "file") << "0123456789";
    ASSERT_TRUE(tool::ReadFileStart(folder / "file", 4, bytes, error)) << error;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123");
    // The count is an upper limit: asking for 100 bytes of a 10-byte file succeeds and gives 10.
    ASSERT_TRUE(tool::ReadFileStart(folder / "file", 100, bytes, error)) << error;
    EXPECT_EQ(bytes.size(), 10u);
}

TEST(ToolFiles, IdentitiesSeeThroughLinks) {
    Folder folder;
    std::ofstream(folder / "file") << "x";
    // A relative target is resolved from the link's own folder, so "file" works whatever the
    // working directory.
    ASSERT_EQ(symlink("file", (folder / "link").c_str()), 0);
    ASSERT_EQ(link((folder / "file").c_str(), (folder / "hard").c_str()), 0);
    const auto file = tool::IdentitiesOf(folder / "file");
    // From here on the variable hides the link() function, so the hard link has to be made before
    // it.
    const auto link = tool::IdentitiesOf(folder / "link");
    ASSERT_EQ(file.size(), 1u);
    ASSERT_EQ(link.size(), 2u);  // the link itself, then the file
    EXPECT_EQ(link[1], file[0]);
    EXPECT_EQ(tool::IdentitiesOf(folder / "hard"), file);
    EXPECT_TRUE(tool::IdentitiesOf(folder / "missing").empty());
    ASSERT_EQ(symlink("missing", (folder / "dangling").c_str()), 0);
    // A dangling link still has its own identity, and Exists counts its name as taken.
    EXPECT_EQ(tool::IdentitiesOf(folder / "dangling").size(), 1u);
    EXPECT_TRUE(tool::Exists(folder / "dangling"));
    EXPECT_FALSE(tool::Exists(folder / "missing"));
}

}  // namespace
