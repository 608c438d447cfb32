// --info: what a DDS file holds.
#pragma once

#include <string>
#include <vector>

namespace tool {

// Prints each file's header, pixel format, levels and sizes on standard output; a file that cannot be
// read is reported on standard error. Returns the exit status (0 all read, 1 otherwise).
int PrintInfo(const std::vector<std::string>& files);

// The description PrintInfo prints for one file's bytes; false with a reason when they are no DDS file.
bool DescribeDds(const std::vector<std::uint8_t>& bytes, std::string& text, std::string& error);

}  // namespace tool
