/*
 * Keeps one registered function pointer and calls it on request, reporting whether one was set.
 */
#include "platform/host/surface_loss.h"

namespace host {

namespace {
LoseSurfacesHook loseHook = nullptr;
}

void SetLoseSurfacesHook(LoseSurfacesHook hook) { loseHook = hook; }

bool LoseAllSurfaces() {
    if (!loseHook) return false;
    loseHook();
    return true;
}

}  // namespace host
