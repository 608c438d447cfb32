/*
 * Ranks what went wrong: failure first, then failed captures, and only then WinMain's own result.
 */
#include "apps/d3dmarivo/exit_status.h"

namespace entry {

int ExitCode(const RunRecord& run) {
    if (!run.quitPosted || run.errorBoxes > 0) return kExitFailure;
    if (run.capturesFailed > 0) return kExitCaptureFailed;
    return run.winMainResult;
}

}  // namespace entry
