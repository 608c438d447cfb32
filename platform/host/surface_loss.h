// "Every surface of the display is lost": the input script asks for it, DirectDraw carries it out. The hook
// keeps the dependency pointing down: platform_ddraw registers its function here, the script runner calls it.
#pragma once

namespace host {

using LoseSurfacesHook = void (*)();
// DirectDraw registers its loss routine (once, e.g. when the first DirectDraw object is created).
void SetLoseSurfacesHook(LoseSurfacesHook hook);
// Marks every surface of the display lost. Returns false when no DirectDraw has registered.
bool LoseAllSurfaces();

}  // namespace host
