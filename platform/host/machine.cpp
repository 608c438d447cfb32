// The described machine: the built-in default and the machine in force.
#include "platform/host/machine.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/host/desktop.h"
#include "platform/host/machine_formats.h"
#include "platform/host/presenter_window.h"

namespace host {

// Decided by the device GUID alone; a device reporting any other GUID is not hardware, whatever
// its name says.
bool DeviceDescription::hardware() const {
    return caps.deviceGUID == IID_IDirect3DHALDevice || caps.deviceGUID == IID_IDirect3DTnLHalDevice;
}

Machine DefaultMachine() {
    Machine m;
    m.source = "built-in default";
    m.desktopWidth = 1024;
    m.desktopHeight = 768;
    m.desktopBitsPerPixel = 32;
    m.refreshRate = 60;
    m.windowsMajor = 4;
    m.windowsMinor = 10;
    m.windowsBuild = 2222;
    m.windowsPlatform = 1;
    m.servicePackText = " A ";
    m.drivers.push_back(DefaultDriver());
    // Parser::Finish applies the same last step to the drivers of a machine file.
    SettleDevices(m.drivers.back());
    return m;
}

namespace {
// Holds the machine in force, null until CurrentMachine loads it or SetCurrentMachine supplies it.
// Being a local static, it is constructed on the first call, whatever the order of static
// initialisation.
std::unique_ptr<Machine>& Current() {
    static std::unique_ptr<Machine> machine;
    return machine;
}
}  // namespace

const Machine& CurrentMachine() {
    std::unique_ptr<Machine>& current = Current();
    // The environment is read only while no machine is in force, so after SetCurrentMachine
    // neither variable has any effect.
    if (!current) {
        const char* path = std::getenv("TORLITH_MACHINE");
        if (!path || !*path) {
            current = std::make_unique<Machine>(DefaultMachine());
            DisplayFacts display;
            // Only the built-in default adapts to the real display; a machine from a file stays as
            // the file describes it.
            if (QueryDisplay(display)) AdoptDisplay(*current, display);
        } else {
            std::ifstream file(path, std::ios::binary);
            struct stat info {};
            // A folder can open without an error on some systems, so a successful open is followed
            // by a check of the file type.
            const char* reason = nullptr;
            if (!file)
                reason = std::strerror(errno);
            else if (::stat(path, &info) == 0 && !S_ISREG(info.st_mode))
                reason = S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file";
            if (reason) {
                std::fprintf(stderr, "%s: cannot read the machine file: %s\n", path, reason);
                std::exit(2);
            }
            std::stringstream text;
            text << file.rdbuf();
            Machine m;
            std::string error;
            if (!ParseMachine(text.str(), path, m, error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                std::exit(2);
            }
            current = std::make_unique<Machine>(std::move(m));
        }
        if (const char* samples = std::getenv("TORLITH_SUPERSAMPLE"); samples && *samples) {
            const std::string n = samples;
            if (n != "1" && n != "2" && n != "4") {
                std::fprintf(stderr, "TORLITH_SUPERSAMPLE=%s is not understood: it takes 1, 2 or 4\n", samples);
                std::exit(2);
            }
            // The text is known to be one digit here, so subtracting '0' gives its value. This
            // runs after either branch and therefore replaces a value from the file.
            current->supersample = static_cast<DWORD>(n[0] - '0');
        }
    }
    return *current;
}

void SetCurrentMachine(const Machine& machine) {
    // The copy is complete before the old machine is destroyed, so `machine` may refer to the one
    // in force. References obtained from CurrentMachine earlier dangle afterwards.
    Current() = std::make_unique<Machine>(machine);
    Desktop::Instance().Reset();
}

}  // namespace host
