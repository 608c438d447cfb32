#include "scene/scene_internal.h"

#include "platform/api/win32.h"
#include "shell/application.h"

namespace {

// A polled key counts as held when the high-order byte of its state is set.
bool Held(int virtualKey) { return (static_cast<unsigned short>(GetKeyState(virtualKey)) >> 8) != 0; }

}  // namespace

void AppWindowHook(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_KEYDOWN) {
        HandleSceneKeyDown(wParam);
    }
}

void HandleSceneKeys() {
    SceneKeys keys{};
    keys.up = Held(VK_UP);
    keys.down = Held(VK_DOWN);
    keys.left = Held(VK_LEFT);
    keys.right = Held(VK_RIGHT);
    keys.lightModifier = Held(0x41);  // A
    keys.reset = Held(VK_RETURN);
    ApplySceneKeys(keys);
}
