// Message boxes: written to standard error in every case; answered by a test's hook, else by a dialog in window
// mode (over the main window, or alone before it exists), else by policy (TORLITH_MESSAGEBOX).
#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/presenter_window.h"
#include "platform/win32/host_hooks.h"
#include "platform/win32/win32_state.h"

namespace {
win32host::MessageBoxHook boxHook = nullptr;
void* boxContext = nullptr;

const char* AnswerName(int answer) {
    switch (answer) {
        case IDOK: return "OK";
        case IDCANCEL: return "Cancel";
        case IDYES: return "Yes";
        case IDNO: return "No";
        default: return "?";
    }
}
}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    const char* t = text ? text : "";
    const char* c = caption ? caption : "Error";
    std::string shown = t;
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    std::fprintf(stderr, "[%s] %s\n", c, shown.c_str());
    if ((type & 0xF0) == MB_ICONERROR) ++win32host::detail::S().errorBoxes;

    const UINT buttons = type & 0xF;
    int answer = 0;
    if (boxHook) answer = boxHook(owner, t, c, type, boxContext);
    if (answer == 0) answer = host::ShowWindowMessageBox(t, c, type);
    if (answer == 0) {
        // The first button, unless the policy asks for the negative one.
        const char* policy = std::getenv("TORLITH_MESSAGEBOX");
        const bool cancel = policy && strcasecmp(policy, "cancel") == 0;
        if (buttons == MB_OKCANCEL)
            answer = cancel ? IDCANCEL : IDOK;
        else if (buttons == MB_YESNO)
            answer = cancel ? IDNO : IDYES;
        else
            answer = IDOK;
    }
    std::fprintf(stderr, "[%s] -> %s\n", c, AnswerName(answer));
    std::fflush(stderr);
    return answer;
}

namespace win32host {
void SetMessageBoxHook(MessageBoxHook hook, void* context) {
    boxHook = hook;
    boxContext = context;
}
}  // namespace win32host
