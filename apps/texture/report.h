// What a batch shows the user: a progress line on a terminal (standard error), a line per converted file
// (standard output), a message per failure (standard error) and the summary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "apps/texture/job.h"

namespace tool {

class Report {
public:
    Report(std::size_t total, bool verbose);
    void Started(const std::string& input);
    void Finished(const JobResult& r);
    // Prints the summary; returns the exit status (0 all converted, 1 some failed or kept an output).
    int Summary(double seconds, int workers, const char* dxt);

private:
    void Progress();
    void ClearProgress();

    std::size_t total_, done_ = 0, failed_ = 0, kept_ = 0;
    std::uint64_t levels_ = 0, bytes_ = 0;
    double psnrSum_ = 0;
    int psnrCount_ = 0;
    bool verbose_, terminal_, shown_ = false;
    std::string current_;
};

}  // namespace tool
