// The debugger output of the overlay under test goes to a string instead of the platform.
#include "tests/overlay/overlay_fakes.h"

namespace fakes {
std::string& Log() {
    static std::string log;
    return log;
}
}  // namespace fakes

void OutputDebugStringA(LPCSTR text) { fakes::Log() += text; }
