// Runs the torlith-texture executable and reads back what it wrote, for the converter's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "apps/texture/dds.h"

namespace tooltest {

struct Run {
    int status = -1;  // exit status, -1 when it did not exit normally
    std::string out, err;
};

// Runs the converter with these arguments (each passed as one word), in `folder`.
Run RunTool(const std::vector<std::string>& arguments, const std::string& folder = ".");

std::vector<std::uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
// A fresh, empty folder under the test's working folder.
std::string FreshFolder(const std::string& name);

// A 24-bit BMP file of `width` x `height` from a colour function (x, y from the top-left) -> 0xRRGGBB,
// or an 8-bit one with a colour table when `table` is not empty (the function then gives indices).
std::vector<std::uint8_t> BmpFile(int width, int height, std::uint32_t (*colour)(int x, int y),
                                  const std::vector<std::uint32_t>& table = {});

}  // namespace tooltest
