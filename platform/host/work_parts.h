// The process's one pool of worker threads (thread_pool.h), started at its first use with as many threads as
// the cores the process may run on. The rasterizers shade on it; large work below them that splits into
// independent parts (a copy of a whole frame to the screen) runs on it through RunParts.
#pragma once

#include "platform/host/thread_pool.h"

namespace host {

// The pool, never destroyed (a surface may still be copied while the program ends).
ThreadPool& Workers();

using PartJob = void (*)(void* context, int part);
// Runs job(context, part) once for every part in [0, parts), in any order and on any thread of the pool, and
// returns when all are done.
void RunParts(PartJob job, void* context, int parts);

}  // namespace host
