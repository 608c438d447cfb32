#include "platform/host/work_parts.h"

namespace host {

namespace {
PartRunner partRunner = nullptr;  // set before main, when platform_d3d is linked in
}

PartRunner SetPartRunner(PartRunner runner) {
    const PartRunner previous = partRunner;
    partRunner = runner;
    return previous;
}

void RunParts(PartJob job, void* context, int parts) {
    if (partRunner) {
        partRunner(job, context, parts);
        return;
    }
    for (int part = 0; part < parts; ++part) job(context, part);
}

}  // namespace host
