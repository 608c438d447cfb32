// The headless presenter: counts presented frames and paces vertical blanks by the described refresh rate.
// A window, when there is one, is told that the picture changed (presenter_sdl.cpp).
#include "platform/host/presenter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/host/machine.h"
#include "platform/host/presenter_window.h"

namespace host {

namespace {
std::atomic<std::uint64_t> presentedFrames{0};
bool exclusiveFullScreen = false;
}  // namespace

void NotifyPresented() {
    presentedFrames.fetch_add(1, std::memory_order_relaxed);
    MarkWindowPictureChanged();
}

std::uint64_t PresentedFrames() { return presentedFrames.load(std::memory_order_relaxed); }

void SetExclusiveFullScreen(bool on) { exclusiveFullScreen = on; }
bool ExclusiveFullScreen() { return exclusiveFullScreen; }

void WaitForVerticalBlank() {
    const DWORD refresh = CurrentMachine().refreshRate;
    if (refresh == 0) return;
    using namespace std::chrono;
    // The machine file bounds the rate; a machine built in code is held to the same bound.
    const std::int64_t period = 1000000000LL / std::min(refresh, kMaxRefreshRate);
    const std::int64_t now = duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
    const std::int64_t next = (now / period + 1) * period;
    std::this_thread::sleep_until(steady_clock::time_point(nanoseconds(next)));
}

}  // namespace host
