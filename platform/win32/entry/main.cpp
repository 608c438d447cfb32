// The process entry: builds the command line the way the system hands it to WinMain (the arguments after the
// program name, joined by single spaces) and turns SIGINT and SIGTERM into the system's Close command.
#include <csignal>
#include <string>

#include "platform/api/win32.h"
#include "platform/win32/win32x.h"

namespace {
void OnSignal(int) { win32x::RequestClose(); }
}  // namespace

int main(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    if (!win32x::StartInputScriptFromEnvironment()) return 2;
    win32x::EnableWindowPresenter();
    return WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWDEFAULT);
}
