#include "platform/host/pending_work.h"

namespace host {

namespace {
PendingWorkHook pendingWorkHook = nullptr;  // set before main, when platform_d3d is linked in
}

void SetPendingWorkHook(PendingWorkHook hook) { pendingWorkHook = hook; }

void FinishPendingWork() {
    if (pendingWorkHook) pendingWorkHook();
}

}  // namespace host
