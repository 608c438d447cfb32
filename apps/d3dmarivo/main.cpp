// The process entry. SIGINT and SIGTERM become the system's Close command first of all, so a signal at any
// moment ends the program through its normal close path. Then the front door: --help, --version and
// --quiet, a line for each option the shell will ignore, the stand-in's environment checked, a line when
// the run is headless for lack of a display. WinMain gets the remaining arguments joined by single spaces,
// as the system hands them over; its log reaches standard error through the terminal's filter (terminal.h),
// with a reason beside each capture it could not write; its result and what the run met make the exit code
// (exit_status.h).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apps/d3dmarivo/capture_watch.h"
#include "apps/d3dmarivo/exit_status.h"
#include "apps/d3dmarivo/front_door.h"
#include "apps/d3dmarivo/terminal.h"
#include "apps/d3dmarivo/usage.h"
#include "platform/api/file_commit.h"
#include "platform/api/win32.h"
#include "platform/host/desktop.h"
#include "platform/host/machine.h"
#include "platform/win32/host_hooks.h"

namespace {

void OnSignal(int) { win32host::RequestClose(); }

void HandleCloseSignals() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // A SIGINT ignored by whoever started us (a background job) stays ignored, as the convention is.
    struct sigaction before {};
    sigaction(SIGINT, nullptr, &before);
    if (before.sa_handler != SIG_IGN) sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Signals blocked by the parent would otherwise wait for ever: they are ours to take.
    sigset_t close;
    sigemptyset(&close);
    sigaddset(&close, SIGINT);
    sigaddset(&close, SIGTERM);
    sigprocmask(SIG_UNBLOCK, &close, nullptr);
}

// The desktop picture is the stand-in's first large piece of memory. Without it nothing can be shown, and the
// program would take the missing desktop for one of no colour depth: the memory is named instead.
bool DesktopReserved() {
    if (host::Desktop::Instance().Bits()) return true;
    const host::Machine& m = host::CurrentMachine();
    const unsigned long long bytes =
        static_cast<unsigned long long>(m.desktopWidth) * m.desktopHeight * (m.desktopBitsPerPixel / 8);
    std::fprintf(stderr, "d3dmarivo: not enough memory for the %lux%lux%lu desktop (%llu MiB of address space)\n",
                 static_cast<unsigned long>(m.desktopWidth), static_cast<unsigned long>(m.desktopHeight),
                 static_cast<unsigned long>(m.desktopBitsPerPixel), (bytes + (1u << 20) - 1) >> 20);
    return false;
}

const char* Environment(const char* name) { return std::getenv(name); }

// Writes one line (or several) as the debugger output does.
void WriteLine(const char* text) {
    const std::size_t n = std::strlen(text);
    std::fwrite(text, 1, n, stderr);
    if (n == 0 || text[n - 1] != '\n') std::fputc('\n', stderr);
    std::fflush(stderr);
}

// The debugger output on its way to the terminal: every text, or with -q only warnings and errors, each
// capture the shell could not write followed by our line with the reason.
struct Terminal {
    bool quiet = false;
    entry::CaptureWatch captures;
};

void ToTerminal(const char* text, void* context) {
    Terminal& terminal = *static_cast<Terminal*>(context);
    const std::string reason = terminal.captures.Note(text);
    if (!terminal.quiet || !entry::IsProgress(text)) WriteLine(text);
    if (!reason.empty()) WriteLine(reason.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    HandleCloseSignals();
    host::IgnoreFileSizeSignal();

    const entry::Arguments arguments = entry::ReadArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (arguments.request == entry::Request::Help) {
        entry::PrintUsage(stdout);
        return entry::kExitClean;
    }
    if (arguments.request == entry::Request::Version) {
        entry::PrintVersion(stdout);
        return entry::kExitClean;
    }
    const std::string environmentError = entry::CheckEnvironment(Environment);
    if (!environmentError.empty()) {
        std::fprintf(stderr, "%s\n", environmentError.c_str());
        return entry::kExitUsage;
    }
    const bool quiet = arguments.quiet || entry::QuietFromEnvironment(Environment);
    for (const std::string& note : arguments.notes) std::fprintf(stderr, "%s\n", note.c_str());
    if (!quiet && entry::HeadlessForLackOfDisplay(Environment))
        std::fprintf(stderr, "%s\n", entry::HeadlessLine(arguments.autoKill).c_str());
    std::fflush(stderr);

    if (!win32host::StartInputScriptFromEnvironment()) return entry::kExitUsage;
    if (!DesktopReserved()) return entry::kExitFailure;
    Terminal terminal{quiet, entry::CaptureWatch(arguments.captureFolder, win32host::LastFileErrno)};
    win32host::SetDebugOutputHook(ToTerminal, &terminal);
    win32host::SetDebugOutputEcho(false);
    win32host::EnableWindowPresenter();

    std::string line = arguments.commandLine;
    entry::RunRecord run;
    run.winMainResult = WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWDEFAULT);
    win32host::SetDebugOutputHook(nullptr, nullptr);
    win32host::SetDebugOutputEcho(true);
    run.quitPosted = win32host::QuitPosted();
    run.errorBoxes = win32host::ErrorBoxesShown();
    run.capturesFailed = terminal.captures.failed() + win32host::ScriptScreenshotsFailed();
    return entry::ExitCode(run);
}
