// Large work below the rasterizer that splits into independent parts (a copy of a whole frame to the screen)
// may run on the rasterizer's threads. The hook keeps the dependencies pointing down: platform_d3d registers
// its runner here; without one the parts run one after another on the calling thread.
#pragma once

namespace host {

using PartJob = void (*)(void* context, int part);
using PartRunner = void (*)(PartJob job, void* context, int parts);
PartRunner SetPartRunner(PartRunner runner);  // returns the runner it replaces

// Runs job(context, part) once for every part in [0, parts), in any order and on any thread, and returns
// when all are done.
void RunParts(PartJob job, void* context, int parts);

}  // namespace host
