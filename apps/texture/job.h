// One input of a batch: a picture converted into a DDS texture (and its previews), or a DDS texture
// decoded back into a PNG picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "apps/texture/conversion.h"
#include "apps/texture/options.h"

namespace tool {

struct JobResult {
    bool ok = false;
    std::string input, output;
    std::string error;               // why it failed
    std::vector<std::string> notes;  // what was worked around
    std::string toolkitLog;          // the toolkit's own messages
    std::string format;              // the texture's format name
    int width = 0, height = 0, levels = 0;
    std::uint64_t bytes = 0;  // of every file written
    double psnr = -1;         // PSNR of level 0 in dB; below 0: not measured
};

// The file an input turns into: FOLDER/NAME.dds, or FOLDER/NAME.png for a DDS input.
std::string OutputPathFor(const std::string& input, const std::string& folder);

// Runs one input. The toolkit (DirectDraw object and device) is opened on first use in each process.
JobResult RunJob(const Options& options, const std::string& input, const std::string& output);

// From now on the toolkit's messages are gathered per job instead of going to standard error.
void CaptureToolkitMessages();

}  // namespace tool
