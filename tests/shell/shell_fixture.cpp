/*
 * Plays the application's part for the shell under test and sets up the simulated machine beneath
 * it. The shell calls the free functions here, which count their calls in the global callbacks and
 * return results a test chose beforehand. Hooks gather debug output in log and message boxes in
 * boxes. SetUp clears all of this and then installs a machine. A test may put in another with
 * UseMachine, and then has to call Enumerate again before it uses the device tables directly.
 */
#include "tests/shell/shell_fixture.h"

#include "platform/win32/host_hooks.h"
#include "shell/application.h"

CallbackCounts callbacks;

void StartApplication(HINSTANCE, HWND, const char*) {
    ++callbacks.startApplication;
    D3DFESetUserPreferences("D3DMarivo", nullptr, nullptr, nullptr, callbacks.startPreferences);
}
int InitView(IDirectDraw7*, IDirect3D7*, IDirect3DDevice7*, DWORD, DWORD) {
    ++callbacks.initView;
    // Only a successful view counts as open, since CloseView takes one off; a balanced run ends at
    // 0.
    if (callbacks.initViewResult) ++callbacks.openViews;
    return callbacks.initViewResult;
}
int RenderScene(IDirect3DDevice7* device) {
    ++callbacks.renderScene;
    // Counts frames drawn while the shell is minimised or suspended, which a test expects to be 0.
    if (d3dfeRun.minimised || d3dfeRun.suspended) ++callbacks.renderedWhileHeld;
    device->BeginScene();
    device->EndScene();
    return callbacks.renderSceneResult;
}
void CloseView() {
    ++callbacks.closeView;
    --callbacks.openViews;
}
void EndApplication() { ++callbacks.endApplication; }
void AppWindowHook(HWND, UINT, WPARAM, LPARAM) {}

namespace {
void CollectLog(const char* text, void* context) { static_cast<ShellTest*>(context)->log += text; }
}  // namespace

host::Machine TestMachine() {
    host::Machine m = host::DefaultMachine();
    m.desktopWidth = 1024;
    m.desktopHeight = 768;
    m.desktopBitsPerPixel = 16;
    m.refreshRate = 0;
    return m;
}

host::Driver SecondaryDriver(int index) {
    host::Driver d = host::DefaultMachine().drivers.at(0);
    d.hasGuid = true;
    // The index goes into the first field and the last byte, so each driver gets its own GUID as
    // well as its own name.
    d.guid = GUID{0x51000000u + static_cast<DWORD>(index), 1, 2, {3, 4, 5, 6, 7, 8, 9, static_cast<BYTE>(index)}};
    d.name = "secondary" + std::to_string(index);
    d.description = "Secondary Driver " + std::to_string(index);
    // Without this bit the driver can only render full screen.
    d.caps.dwCaps2 &= ~DDCAPS2_CANRENDERWINDOWED;
    return d;
}

void ShellTest::SetUp() {
    callbacks = CallbackCounts{};
    log.clear();
    boxes.clear();
    answers.clear();
    win32host::SetDebugOutputEcho(false);
    win32host::SetDebugOutputHook(CollectLog, this);
    // The hook is a plain function, so the fixture reaches it through the context pointer. Boxes
    // are answered from the queue in order, and with IDOK once it is empty.
    win32host::SetMessageBoxHook(
        [](HWND, const char* text, const char* caption, UINT type, void* context) -> int {
            auto* self = static_cast<ShellTest*>(context);
            self->boxes.push_back({text ? text : "", caption ? caption : "", type});
            int answer = IDOK;
            if (!self->answers.empty()) {
                answer = self->answers.front();
                self->answers.pop_front();
            }
            return answer;
        },
        this);
    UseMachine(TestMachine());
}

void ShellTest::TearDown() {
    // Released while the hooks are still in place, so messages from the release reach log. The
    // hooks must then go, because they point at this fixture.
    D3DFEReleaseAll();
    win32host::SetMessageBoxHook(nullptr, nullptr);
    win32host::SetDebugOutputHook(nullptr, nullptr);
    win32host::SetDebugOutputEcho(true);
}

void ShellTest::UseMachine(const host::Machine& machine) {
    host::SetCurrentMachine(machine);
    win32host::ResetForTests();
    D3DFEResetLoadState();
    D3DFEInitialiseVariables();
    // Set last, after the shell's variables are reset, so the desktop matches the new machine.
    d3dfeDesktop.width = machine.desktopWidth;
    d3dfeDesktop.height = machine.desktopHeight;
    d3dfeDesktop.depth = machine.desktopBitsPerPixel;
}

void ShellTest::Enumerate() {
    // On failure this returns before anything is selected, and the caller carries on.
    ASSERT_EQ(D3DFEGetDirectDrawConfig(), 1) << log;
    d3dfeRendering.driver = 0;
    d3dfeRendering.mode = d3dfeTables.drivers[0].defaultMode;
    d3dfeRendering.device = D3DFEDefaultDevice(0);
    d3dfeRendering.zFormat = 0;
}

// Counts matches that do not overlap. The line must not be empty, because the search moves on by
// its length.
int ShellTest::CountLogged(const std::string& line) const {
    int n = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + line.size())) ++n;
    return n;
}
