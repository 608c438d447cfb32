// A batch of inputs: outputs planned, the work spread over worker processes (the stand-in and the
// toolkit keep one-thread state, so each worker is a process of its own), a progress line on a
// terminal, one line per result and a summary.
#pragma once

#include "apps/texture/options.h"

namespace tool {

// Converts every input; returns the exit status (0 all converted, 1 some failed).
int RunBatch(const Options& options);

// The number of processors this process may run on.
int AvailableProcessors();

}  // namespace tool
