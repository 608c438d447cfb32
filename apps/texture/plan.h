// The jobs of a batch, planned before anything is converted: each input looked at without ever blocking, the
// names of everything it will write (its file and, with --preview, one picture per level), and every job
// refused whose outputs would replace an input (by file identity, however the names are spelled) or a file
// another job writes.
#pragma once

#include <string>
#include <vector>

#include "apps/texture/options.h"

namespace tool {

struct Job {
    std::string input;
    std::string output;                 // FOLDER/NAME.dds, or FOLDER/NAME.png for a DDS input
    std::vector<std::string> previews;  // with --preview: FOLDER/NAME.levelK.png for every level it will have
    bool decode = false;                // a DDS input, decoded back into pictures
    std::string refusal;                // set when the job cannot run at all
    bool allKept = false;               // every output is there already and none may be replaced: nothing to do

    // Everything the job writes: its file, then its previews.
    std::vector<std::string> Outputs() const;
};

std::vector<Job> PlanJobs(const Options& options);

// The file an input turns into: FOLDER/NAME.dds, or FOLDER/NAME.png when `decode` (a DDS input).
std::string OutputPathFor(const std::string& input, const std::string& folder, bool decode);
// The preview of level `level` beside `output`: FOLDER/NAME.levelK.png.
std::string PreviewPath(const std::string& output, std::size_t level);

}  // namespace tool
