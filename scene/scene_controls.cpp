// The controls on screen (H): the controls window, the keys window beside it, and the frame rate measured
// over the last half second.
#include "scene/scene_internal.h"

#include "overlay/text_overlay.h"
#include "platform/api/win32.h"

namespace {
struct FrameRate {
    LONGLONG periodStart = 0;
    unsigned frames = 0;
    double shown = 0.0;
};
FrameRate frameRate;

double MeasureFrameRate() {
    LARGE_INTEGER now{}, frequency{};
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    FrameRate& f = frameRate;
    if (f.periodStart == 0 || frequency.QuadPart <= 0) {
        f = FrameRate{now.QuadPart, 0, 0.0};
        return 0.0;
    }
    ++f.frames;
    const double seconds = static_cast<double>(now.QuadPart - f.periodStart) / static_cast<double>(frequency.QuadPart);
    if (seconds >= 0.5) {
        f.shown = f.frames / seconds;
        f.frames = 0;
        f.periodStart = now.QuadPart;
    }
    return f.shown;
}
}  // namespace

void DisplayControls() {
    const SceneState& s = sceneState;
    D3DTPrint3DDisplayWindow(s.controlsWindow);
    D3DTPrint3DDisplayWindow(s.keysWindow);
    const double rate = MeasureFrameRate();
    if (rate > 0.0) D3DTPrint3DScreenText(80.0f, 94.0f, 0.5f, 0xFFFFFF30, "%.1f fps", rate);
}
