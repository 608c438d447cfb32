// One input of a batch: a picture converted into a DDS texture (and its previews), or a DDS texture
// decoded back into a PNG picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "apps/texture/conversion.h"
#include "apps/texture/options.h"
#include "apps/texture/plan.h"

namespace tool {

struct JobResult {
    bool ok = false;
    std::string input, output;
    std::string error;               // why it failed
    std::vector<std::string> notes;  // what was worked around
    std::vector<std::string> kept;   // outputs left as they were found (already there, no -y)
    std::string toolkitLog;          // the toolkit's own messages
    std::string format;              // the texture's format name
    int width = 0, height = 0, levels = 0;
    std::uint64_t bytes = 0;  // of every file written
    bool written = false;     // the job's own file (not a preview) was written
    double psnr = -1;         // PSNR of level 0's colour in dB; below 0: not measured
    double psnrAlpha = -1;    // of its alpha, when the picture and the format have alpha
};

// Runs one job of the plan: its input read, converted, and its outputs written (each one already there kept
// unless --overwrite). The toolkit (DirectDraw object and device) is opened on first use in each process.
JobResult RunJob(const Options& options, const Job& job);
// The result of a job that does not run: refused by the plan, or with every output kept.
JobResult NotRun(const Job& job);
// The result of a job that could not be done, for `error`.
JobResult Failed(const Job& job, const std::string& error);

// From now on the toolkit's messages are gathered per job instead of going to standard error.
void CaptureToolkitMessages();

}  // namespace tool
