// System information, clocks, debugger output, environment and the test reset.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/host/desktop.h"
#include "platform/host/machine.h"
#include "platform/host/presenter.h"
#include "platform/win32/host_hooks.h"
#include "platform/win32/win32_state.h"

namespace {
// Serves the system calls that need little state: metrics, version, clocks, debug text, the last
// error and environment variables. Screen size comes from the desktop and the version from the
// machine description, while the clocks share one nanosecond source. The last error is kept per
// thread, but the debug hook, its context and the echo switch are shared by the whole process.
// ResetForTests returns the shared window state to a fresh start between tests.
thread_local DWORD lastError = 0;
win32host::DebugOutputHook debugHook = nullptr;
void* debugContext = nullptr;
bool debugEcho = true;
constexpr int kSmCxBorder = 5, kSmCyBorder = 6, kSmCxDlgFrame = 7, kSmCyDlgFrame = 8;
}  // namespace

int GetSystemMetrics(int index) {
    host::Desktop& d = host::Desktop::Instance();
    switch (index) {
        case SM_CXSCREEN: return static_cast<int>(d.Width());
        case SM_CYSCREEN: return static_cast<int>(d.Height());
        case SM_CXFRAME:
        case SM_CYFRAME: return 4;
        case SM_CYCAPTION:
        case SM_CYMENU: return 19;
        case kSmCxBorder:
        case kSmCyBorder: return 1;
        case kSmCxDlgFrame:
        case kSmCyDlgFrame: return 3;
        default: return 0;
    }
}

BOOL GetVersionExA(OSVERSIONINFOA* info) {
    // The caller must fill in the structure size before the call, as a mismatch is refused before
    // anything is written.
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
        lastError = 122;  // ERROR_INSUFFICIENT_BUFFER
        return FALSE;
    }
    const host::Machine& m = host::CurrentMachine();
    info->dwMajorVersion = m.windowsMajor;
    info->dwMinorVersion = m.windowsMinor;
    info->dwBuildNumber = m.windowsBuild;
    info->dwPlatformId = m.windowsPlatform;
    // Clearing first and copying one byte less than the array holds keeps the text terminated even
    // when it is cut short.
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    std::strncpy(info->szCSDVersion, m.servicePackText.c_str(), sizeof info->szCSDVersion - 1);
    return TRUE;
}

void OutputDebugStringA(LPCSTR text) {
    if (!text) return;
    // The hook gets the text unchanged and runs even when the echo is off.
    if (debugHook) debugHook(text, debugContext);
    if (!debugEcho) return;
    const std::size_t n = std::strlen(text);
    std::fwrite(text, 1, n, stderr);
    if (n == 0 || text[n - 1] != '\n') std::fputc('\n', stderr);  // one line each
    std::fflush(stderr);
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter) {
    if (!counter) return FALSE;
    counter->QuadPart = win32host::detail::NowNs();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return FALSE;
    // One count is one nanosecond, matching the NowNs value that QueryPerformanceCounter returns.
    frequency->QuadPart = 1000000000LL;
    return TRUE;
}

// The cast keeps the low 32 bits of the millisecond count, so it wraps to 0 after about 49.7 days;
// differences taken in DWORD arithmetic stay right across the wrap.
DWORD GetTickCount() { return static_cast<DWORD>(win32host::detail::NowNs() / 1000000); }

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD error) { lastError = error; }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

BOOL MessageBeep(UINT) { return TRUE; }

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
    const char* value = name ? std::getenv(name) : nullptr;
    if (!value) {
        lastError = 203;  // ERROR_ENVVAR_NOT_FOUND
        return 0;
    }
    const std::size_t n = std::strlen(value);
    // Beyond this length n + 1 would not fit the DWORD result.
    if (n >= 0xFFFFFFFFu) return 0;
    // For the value `abc`, a size of 3 returns 4 and copies nothing, while a size of 4 copies the
    // text and returns 3.
    if (!buffer || size <= n) return static_cast<DWORD>(n + 1);  // the size needed, terminator included
    std::memcpy(buffer, value, n + 1);
    return static_cast<DWORD>(n);
}

namespace win32host {

void SetDebugOutputHook(DebugOutputHook hook, void* context) {
    debugHook = hook;
    debugContext = context;
}

void SetDebugOutputEcho(bool echo) { debugEcho = echo; }

void ResetForTests() {
    using namespace detail;
    State& s = S();
    // Windows are dropped without WM_DESTROY, so no window procedure runs during a reset. Handles
    // to the windows, menus, accelerators and registry keys cleared here are dead afterwards.
    s.windows.clear();
    s.classes.clear();
    s.posted.clear();
    s.quitPending = false;
    s.quitCode = 0;
    s.quitPosted = false;
    s.errorBoxes = 0;
    s.timers.clear();
    s.menus.clear();
    s.accelerators.clear();
    s.keys.clear();
    std::memset(s.keyState, 0, sizeof s.keyState);
    s.cursorCount = 0;
    s.cursor = nullptr;
    s.cursorClipped = false;
    s.focus = nullptr;
    ResetGdi();
    StopInputScript();
    ResetWindowInput();
    host::SetExclusiveFullScreen(false);
    host::Desktop::Instance().Reset();
}

}  // namespace win32host
