// Output files written whole or not at all: nothing at the name is opened, emptied or removed on the way, a
// failure leaves it as it was, and no temporary file outlives a failure or a signal.
#include "platform/api/file_commit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

// Each test gets a folder with one entry of every kind that a write may meet: two regular files, a
// link to one of them, a pipe and a folder. Tests compare these entries before and after a write,
// and count whatever else has appeared.
class FileCommitTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("file_commit_" + std::to_string(::getpid()));
        // Clears what an earlier process with the same id may have left, since mkfifo and
        // create_symlink fail on an existing name.
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "old") << "old";
        std::ofstream(dir / "target") << "target";
        fs::create_symlink(dir / "target", dir / "link");
        ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
        fs::create_directory(dir / "folder");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    // Opening follows links, so Text("link") reads the target's text for as long as the link is in
    // place.
    std::string Text(const std::string& name) const {
        std::ifstream in(dir / name);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Entries of the folder that are not the fixture's own.
    int Extra() const {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name != "old" && name != "target" && name != "link" && name != "pipe" && name != "folder") ++n;
        }
        return n;
    }
};

TEST_F(FileCommitTest, ReplacesOnlyAFileOrALinkAndNeverFollowsTheLink) {
    struct Case {
        const char* name;
        host::Existing existing;
        bool written;
        const char* error;
    };
    const Case cases[] = {
        {"new", host::Existing::Keep, true, ""},
        {"old", host::Existing::Keep, false, "already exists"},
        {"old", host::Existing::Replace, true, ""},
        {"link", host::Existing::Keep, false, "already exists"},
        {"link", host::Existing::Replace, true, ""},  // the link itself becomes the file
        {"pipe", host::Existing::Replace, false, "not a regular file"},
        {"folder", host::Existing::Replace, false, "not a regular file"},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh folder, because a successful one changes it. The
        // fixture's own TearDown then runs on a missing folder, which remove_all accepts.
        SetUp();
        std::string error;
        EXPECT_EQ(host::WriteWholeFile(Path(c.name), "new", 3, c.existing, error), c.written) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(Text("target"), "target") << c.name << ": written through the link";
        // The old text may change only in the case that replaces "old"; in every other case it
        // must still read "old".
        EXPECT_EQ(Text("old"), std::string(c.name) == "old" && c.written ? "new" : "old") << c.name;
        if (c.written) {
            EXPECT_EQ(Text(c.name), "new") << c.name;
        }
        // symlink_status looks at the entry itself, so a pipe or folder swapped for a file would
        // show here.
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / "pipe")));
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir / "folder")));
        // The case "new" adds its own file, which accounts for the one extra entry. More than that
        // means a temporary file stayed behind.
        EXPECT_EQ(Extra(), std::string(c.name) == "new" ? 1 : 0) << c.name << ": a temporary file was left";
        TearDown();
    }
}

// A refused Commit leaves the pending data usable: NameTaken tells the caller why it failed, and a
// second Commit under a free name succeeds without writing the bytes again.
TEST_F(FileCommitTest, ATakenNameKeepsTheFileForAnotherName) {
    host::PendingFile file;
    std::string error;
    ASSERT_TRUE(file.Begin(Path("old"), error)) << error;
    ASSERT_TRUE(file.Write("picture", 7, error)) << error;
    EXPECT_FALSE(file.Commit(Path("old"), host::Existing::Keep, error));
    EXPECT_TRUE(file.NameTaken());
    EXPECT_TRUE(file.Commit(Path("next"), host::Existing::Keep, error)) << error;
    EXPECT_EQ(Text("old"), "old");
    EXPECT_EQ(Text("next"), "picture");
    // The single extra entry is "next", so the temporary name is gone after the commit.
    EXPECT_EQ(Extra(), 1);
}

TEST_F(FileCommitTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    // A file-size limit stands for a full disk; without the signal ignored the process would end.
    host::IgnoreFileSizeSignal();
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    // Only the soft limit is lowered. The hard limit stays, which lets the process raise the soft
    // one again without privileges.
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string big(100000, 'x');
    std::string error;
    // The result is kept and checked later, so that the limit and the signal are back to normal
    // before any check can write output or leave the test.
    const bool written = host::WriteWholeFile(Path("old"), big.data(), big.size(), host::Existing::Replace, error);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, "File too large");
    EXPECT_EQ(Text("old"), "old");
    EXPECT_EQ(Extra(), 0);
}

// 255 bytes is the longest name that common Linux file systems accept, so a temporary name made by
// adding to the final one would not fit.
TEST_F(FileCommitTest, ANameAsLongAsTheFolderAllowsStillGetsATemporaryFile) {
    const std::string name(255, 'n');
    std::string error;
    EXPECT_TRUE(host::WriteWholeFile(Path(name), "new", 3, host::Existing::Keep, error)) << error;
    EXPECT_EQ(Text(name), "new");
    EXPECT_EQ(Extra(), 1);
}

// The signal ends the child without running destructors, so the removal must come from the signal
// handling itself and not from PendingFile going out of scope.
TEST_F(FileCommitTest, ASignalRemovesTheTemporaryFileBeingWritten) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        host::RemoveTemporaryFilesOnSignals();
        host::PendingFile file;
        std::string error;
        // Exit code 3 means that the preparation failed; the parent prints the code when the child
        // was not ended by a signal.
        if (!file.Begin(Path("new"), error) || !file.Write("half", 4, error)) ::_exit(3);
        std::raise(SIGTERM);
        ::_exit(4);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    // The child must still die of SIGTERM, so a parent sees the true cause even though the signal
    // was handled first.
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(Extra(), 0);
}

}  // namespace
