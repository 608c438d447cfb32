// Work another layer has queued on display memory (draws the Direct3D stand-in holds back) is finished before
// that memory is read, written or freed by anyone else. The hook keeps the dependencies pointing down:
// platform_d3d registers its function here; DirectDraw's surfaces and palettes and the desktop call it.
#pragma once

namespace host {

using PendingWorkHook = void (*)();
void SetPendingWorkHook(PendingWorkHook hook);

// Runs the registered hook, if any.
void FinishPendingWork();

}  // namespace host
