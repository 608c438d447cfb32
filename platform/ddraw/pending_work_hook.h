// Work that another layer has queued on surface memory (draws the Direct3D stand-in holds back) is finished
// before DirectDraw reads, writes or frees any surface or palette memory. platform_d3d registers the hook,
// so DirectDraw never refers to it.
#pragma once

namespace ddraw {

using PendingWorkHook = void (*)();

void SetPendingWorkHook(PendingWorkHook hook);

// Runs the registered hook, if any.
void FinishPendingWork();

}  // namespace ddraw
