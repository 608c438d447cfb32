// The check's façades: D3DFECheckChoice asks the check's questions and applies what it decided (the
// repaired choice, the window's new size, the run's state); and the video-memory estimates behind the check.
#include "shell/checks.h"

#include <cstdint>

#include "shell/choice_check.h"
#include "shell/direct3d_setup.h"
#include "shell/display_tables.h"
#include "shell/free_video_memory.h"
#include "shell/run_state.h"
#include "shell/shell_identity.h"
#include "shell/shell_log.h"
#include "shell/shell_window.h"
#include "shell/video_memory_budget.h"

namespace {
// Puts a question of the check to the user: true when the user took its repair.
bool AskUser(const CheckQuestion& question) {
    const char* text = question.text.c_str();
    switch (question.kind) {
        case QuestionKind::RepairWarning:
            return D3DFEMessageBox(d3dfeWindow.handle, text, MB_OKCANCEL | MB_ICONWARNING) == IDOK;
        case QuestionKind::RepairInformation:
            return D3DFEMessageBox(d3dfeWindow.handle, text, MB_OKCANCEL | MB_ICONINFORMATION) == IDOK;
        case QuestionKind::SafeMode: {
            D3DFEShowCursor(1);
            const bool ok = D3DFEMessageBox(d3dfeWindow.handle, text, MB_OKCANCEL | MB_ICONWARNING) == IDOK;
            D3DFEShowCursor(0);
            return ok;
        }
        case QuestionKind::CannotWork:
            D3DFELog(text);
            D3DFEShowCursor(1);
            D3DFEPauseDisplay();
            D3DFEMessageBox(d3dfeWindow.handle, text, MB_ICONWARNING);
            D3DFEShowCursor(0);
            return false;
    }
    return false;
}

// The full-screen-only driver in force gives the display back for a window.
void LeaveExclusiveMode() {
    D3DFEShowCursor(1);
    if (d3dfeObjects.directDraw) {
        SizeMessagesIgnored ignored;
        d3dfeObjects.directDraw->SetCooperativeLevel(d3dfeWindow.handle, DDSCL_NORMAL);
    }
    D3DFERunDeactivate();
}
}  // namespace

int D3DFECheckChoice(RenderingChoice& choice, bool modePicked) {
    const bool fullScreenInForce = d3dfeRendering.fullScreen;
    D3DFERunCheckBegins(fullScreenInForce);
    ChoiceCheck check(choice, modePicked);
    for (;;) {
        const CheckStep step = check.Next();
        switch (step.kind) {
            case CheckStep::Kind::Ask: check.Answer(AskUser(step.question)); continue;
            case CheckStep::Kind::LeaveExclusiveMode: LeaveExclusiveMode(); continue;
            case CheckStep::Kind::Accept:
            case CheckStep::Kind::Refuse: break;
        }
        // The window takes the size the check gave it, on a refusal too.
        if (step.windowSize) D3DFEWindowResized(step.windowSize->width, step.windowSize->height);
        if (step.kind == CheckStep::Kind::Refuse) {
            D3DFERunCheckRefused();
            return 0;
        }
        choice = step.choice;
        D3DFERunCheckAccepted(fullScreenInForce);
        return 1;
    }
}

int D3DFECheckRenderingVariables(int* driver, int* fullScreen, int* mode, int* zBufferOn, int* zFormat, int* buffering,
                                 int* device, int modePicked) {
    RenderingChoice choice{*driver, *device, *mode, *zFormat, *buffering, *fullScreen != 0, *zBufferOn != 0};
    if (!D3DFECheckChoice(choice, modePicked != 0)) return 0;
    *driver = choice.driver;
    *fullScreen = choice.fullScreen ? 1 : 0;
    *mode = choice.mode;
    *zBufferOn = choice.zBufferOn ? 1 : 0;
    *zFormat = choice.zFormat;
    *buffering = choice.buffering;
    *device = choice.device;
    return 1;
}

int D3DFECheckWindowMemory(int driver, DWORD width, DWORD height, int zBufferOn, DWORD depthBits) {
    if (width > d3dfeWindow.maxWidth || height > d3dfeWindow.maxHeight) {
        D3DFELog("Torlith *WARNING* : Window dimensions exceeds maximums.\n");
        return 0;
    }
    if (D3DFEPrefers(D3DFE_NO_MEMORY_CHECK)) return 1;
    const VideoMemoryBudget budget = VideoMemoryBudget::Window(d3dfeFreeMemory.drivers[driver]);
    switch (budget.Fit(VideoMemoryBudget::Bytes(d3dfeDesktop.depth, width, height),
                       VideoMemoryBudget::Bytes(depthBits, width, height), zBufferOn != 0)) {
        case VideoMemoryBudget::Shortage::Depth:
            D3DFELog("Torlith *WARNING* : Not enough memory for Z-Buffer.\n");
            return 0;
        case VideoMemoryBudget::Shortage::Frames:
            D3DFELog("Torlith *WARNING* : Not enough memory for window surface.\n");
            return 0;
        case VideoMemoryBudget::Shortage::None: break;
    }
    return 1;
}

int D3DFECheckFullScreenMemory(int driver, DWORD width, DWORD height, DWORD bitsPerPixel, int zBufferOn,
                               DWORD depthBits, int buffering, DWORD totalMemory, DWORD freeDepthMemory) {
    if (D3DFEPrefers(D3DFE_NO_MEMORY_CHECK)) return 1;
    const VideoMemoryBudget budget =
        VideoMemoryBudget::FullScreen(d3dfeFreeMemory.drivers[driver], totalMemory, freeDepthMemory);
    const std::uint64_t frames =
        budget.FullScreenFrames(width, height, bitsPerPixel, static_cast<DWORD>(buffering), d3dfeDesktop.depth);
    switch (budget.Fit(frames, VideoMemoryBudget::Bytes(depthBits, width, height), zBufferOn != 0)) {
        case VideoMemoryBudget::Shortage::Depth:
            D3DFELog("Torlith *WARNING* : Not enough memory for Z-Buffer.\n");
            return 0;
        case VideoMemoryBudget::Shortage::Frames:
            D3DFELog("Torlith *WARNING* : Not enough memory for frame buffer.\n");
            return 0;
        case VideoMemoryBudget::Shortage::None: break;
    }
    return 1;
}
