/*
 * Shares one process-wide pool and runs jobs on it, bundling function and context on the caller's
 * stack, which outlives the waiting call.
 */
#include "platform/host/work_parts.h"

namespace host {

ThreadPool& Workers() {
    static ThreadPool& pool = *new ThreadPool(UsableCores());
    return pool;
}

void RunParts(PartJob job, void* context, int parts) {
    struct Call {
        PartJob job;
        void* context;
    } call{job, context};
    Workers().Run([](void* c, int, int part) { static_cast<Call*>(c)->job(static_cast<Call*>(c)->context, part); },
                  &call, parts);
}

}  // namespace host
