// --contact-sheet FILE.png: every level of every texture of the batch side by side, a row a texture (its levels
// left to right, largest first), transparent texels over a grey checkerboard.
#pragma once

#include <string>
#include <vector>

#include "apps/texture/options.h"
#include "apps/texture/plan.h"

namespace tool {

// Why the sheet cannot be written where asked (it would replace an input, the --alpha picture or a file of the
// batch), or empty. Judged before anything is converted.
std::string ContactSheetRefusal(const Options& options, const std::vector<Job>& jobs);

// Writes the sheet from the textures the batch's jobs name (each job's DDS file, or the DDS input a job decodes)
// that are there to be read; a line on standard output says where it went, a message on standard error why it
// was not written. Returns 0, or 1 when it was not written (or kept: already there, no -y).
int WriteContactSheet(const Options& options, const std::vector<Job>& jobs);

}  // namespace tool
