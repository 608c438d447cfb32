// The text of --help and --version.
#pragma once

#include <cstdio>

namespace entry {

void PrintUsage(std::FILE* out);
void PrintVersion(std::FILE* out);

}  // namespace entry
