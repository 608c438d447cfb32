// The controls on screen (H): the controls window, the keys window beside it, and the frame rate measured
// over the last half second.
#include "scene/scene_internal.h"

#include "overlay/text_overlay.h"
#include "platform/api/frame_rate_meter.h"
#include "platform/api/win32.h"

namespace {
constexpr double kFrameRatePeriod = 0.5;  // seconds

// The frame rate over the last half second; 0 before the first half second has passed.
double MeasureFrameRate() {
    static FrameRateMeter meter(kFrameRatePeriod);
    static std::uint64_t frames = 0;
    LARGE_INTEGER now{}, frequency{};
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    meter.Read(now.QuadPart, frequency.QuadPart, frames++);
    return meter.Rate();
}
}  // namespace

void DisplayControls() {
    const SceneState& s = sceneState;
    D3DTPrint3DDisplayWindow(s.controlsWindow);
    D3DTPrint3DDisplayWindow(s.keysWindow);
    const double rate = MeasureFrameRate();
    if (rate > 0.0) D3DTPrint3DScreenText(80.0f, 94.0f, 0.5f, 0xFFFFFF30, "%.1f fps", rate);
}
