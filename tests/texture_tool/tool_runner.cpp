/*
 * Runs an external tool the way a shell would, and builds and reads the files that tests hand to
 * it. RunTool forks a child that executes the tool with its output sent to two temporary files,
 * waits for it, and returns the exit status with both texts. BmpFile makes picture bytes in
 * memory, which WriteFile can put into a folder from FreshFolder before a run. ReadFile then
 * fetches what the run left there.
 */
#include "tests/texture_tool/tool_runner.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tooltest {

namespace {

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Low byte first, as BMP headers need; bits above the lowest 16 are dropped.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace

Run RunTool(const std::vector<std::string>& arguments, const std::string& folder) {
    static int counter = 0;
    // The process id separates test processes running at once, and the counter separates calls
    // within one process.
    const std::string base = "tool_run_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    const std::string outPath = "/tmp/" + base + ".out", errPath = "/tmp/" + base + ".err";
    Run run;
    const pid_t pid = fork();
    if (pid == 0) {
        // Only the child changes folder, so the caller's working directory stays put. The output
        // paths are absolute and unaffected by the change.
        if (chdir(folder.c_str()) != 0) _exit(126);
        if (!std::freopen(outPath.c_str(), "w", stdout) || !std::freopen(errPath.c_str(), "w", stderr)) _exit(126);
        // execv wants writable, null-terminated strings and a null pointer at the end. The copies
        // own the text that argv points to, so they must not change once the pointers are taken.
        std::vector<char*> argv;
        static std::string tool = TORLITH_TEXTURE_TOOL;
        argv.push_back(tool.data());
        std::vector<std::string> copies = arguments;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        // Reached only when execv fails, since on success it does not return. _exit skips the exit
        // handlers and stdio buffers inherited from the test process.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A tool ended by a signal has no exit code and gives -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = Slurp(outPath);
    run.err = Slurp(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return run;
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    const std::string text = Slurp(path);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string FreshFolder(const std::string& name) {
    const std::filesystem::path path = std::filesystem::path(TORLITH_TEST_WORK) / name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path.string();
}

std::vector<std::uint8_t> BmpFile(int width, int height, std::uint32_t (*colour)(int x, int y),
                                  const std::vector<std::uint32_t>& table) {
    const int bits = table.empty() ? 24 : 8;
    // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits take 9 bytes and become 12.
    const int stride = (width * bits / 8 + 3) & ~3;
    const std::uint32_t tableBytes = static_cast<std::uint32_t>(4 * table.size());
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    // The headers take 14 + 40 = 54 bytes. A 2 x 2 picture of 24 bits has a stride of 8, so its
    // size is 54 + 0 + 16 = 70.
    Put32(out, 54 + tableBytes + static_cast<std::uint32_t>(stride * height));
    Put32(out, 0);
    Put32(out, 54 + tableBytes);
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(bits));
    Put32(out, 0);
    Put32(out, static_cast<std::uint32_t>(stride * height));
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, static_cast<std::uint32_t>(table.size()));
    Put32(out, 0);
    for (std::uint32_t rgb : table) Put32(out, rgb);  // bytes B, G, R, 0
    // A positive height in the header means that the bottom row is stored first.
    for (int row = height - 1; row >= 0; --row) {
        std::vector<std::uint8_t> line(static_cast<std::size_t>(stride), 0);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = colour(x, row);
            if (bits == 8) {
                line[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(v);
            } else {
                line[3 * x] = static_cast<std::uint8_t>(v);
                line[3 * x + 1] = static_cast<std::uint8_t>(v >> 8);
                line[3 * x + 2] = static_cast<std::uint8_t>(v >> 16);
            }
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

}  // namespace tooltest
