// Fuzz target: the input-script parser, and the desktop each "desktop" event asks for. Any text is refused
// at a line or gives events in frame order whose every value is in range.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/desktop.h"
#include "platform/host/input_script.h"
#include "platform/host/machine.h"

namespace {
void Require(bool condition) {
    if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    host::SetCurrentMachine(host::DefaultMachine());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<host::InputEvent> events;
    std::string error;
    if (!host::ParseInputScript(text, "fuzz.script", events, error)) {
        Require(error.rfind("fuzz.script:", 0) == 0 && std::atoi(error.c_str() + 12) >= 1 && events.empty());
        return 0;
    }
    using K = host::InputEventKind;
    std::uint64_t frame = 0;
    int desktops = 0;
    for (const host::InputEvent& e : events) {
        Require(e.frame >= frame && e.line >= 1);
        frame = e.frame;
        switch (e.kind) {
            case K::Key:
            case K::Down:
            case K::Up:
            case K::Alt: Require(e.virtualKey > 0 && e.virtualKey < 256); break;
            case K::Command: Require(e.values[0] <= 0xFFFF); break;
            case K::Size:
                Require(e.values[0] >= 1 && e.values[0] <= 32767 && e.values[1] >= 1 && e.values[1] <= 32767);
                break;
            case K::Desktop: {
                Require(e.values[0] >= 1 && e.values[0] <= host::kMaxDisplaySide && e.values[1] >= 1 &&
                        e.values[1] <= host::kMaxDisplaySide);
                if (++desktops > 4) break;  // a few per input keep the runs quick
                // The desktop takes the mode; its last pixel is there to be drawn and read.
                host::Desktop& desktop = host::Desktop::Instance();
                if (!desktop.SetMode(e.values[0], e.values[1], e.values[2])) break;
                Require(desktop.Width() == e.values[0] && desktop.BitsPerPixel() == e.values[2]);
                const LONG lastRow = static_cast<LONG>(desktop.Height()) - 1;
                desktop.Bits()[static_cast<std::size_t>(desktop.Pitch()) * desktop.Height() - 1] = 0xFF;
                std::uint32_t row[2];
                desktop.ReadRow(static_cast<LONG>(desktop.Width()) - 1, lastRow, 2, row);
                Require(row[1] == 0);
                break;
            }
            default: break;
        }
    }
    return 0;
}
