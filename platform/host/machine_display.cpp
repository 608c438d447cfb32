// The described machine taking the real display's desktop, refresh rate and modes.
#include <algorithm>
#include <cstdint>

#include "platform/host/machine.h"

namespace host {

namespace {
constexpr std::size_t kMaxSizes = 12;  // x 3 depths + 1 stays within the shell's 52 modes
constexpr DWORD kMegabyte = 1024 * 1024;
constexpr std::pair<DWORD, DWORD> kClassicSizes[] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
}  // namespace

void AdoptDisplay(Machine& machine, const DisplayFacts& reported) {
    if (reported.width == 0 || reported.height == 0 || machine.drivers.empty()) return;
    // A display beyond what a machine may describe is taken at the largest size a machine may have.
    DisplayFacts display = reported;
    display.width = std::min(display.width, kMaxDisplaySide);
    display.height = std::min(display.height, kMaxDisplaySide);
    machine.desktopWidth = display.width;
    machine.desktopHeight = display.height;
    machine.desktopBitsPerPixel = display.bitsPerPixel == 16 ? 16 : 32;
    if (display.refreshRate > 0 && display.refreshRate <= kMaxRefreshRate) machine.refreshRate = display.refreshRate;

    // At most kMaxSizes sizes, chosen in this order: the display's own, the classic sizes that fit, then the
    // display's other sizes from the largest; listed from the smallest.
    std::vector<std::pair<DWORD, DWORD>> offered = display.sizes;
    std::sort(offered.begin(), offered.end(), [](const auto& a, const auto& b) {
        return std::uint64_t{a.first} * a.second > std::uint64_t{b.first} * b.second;
    });
    std::vector<std::pair<DWORD, DWORD>> sizes{{display.width, display.height}};
    auto add = [&](std::pair<DWORD, DWORD> size) {
        if (size.first < 640 || size.second < 480 || size.first > display.width || size.second > display.height) return;
        if (sizes.size() < kMaxSizes && std::find(sizes.begin(), sizes.end(), size) == sizes.end())
            sizes.push_back(size);
    };
    for (const auto& size : kClassicSizes) add(size);
    for (const auto& size : offered) add(size);
    std::sort(sizes.begin(), sizes.end());

    Driver& primary = machine.drivers.front();
    primary.modes.clear();
    if (display.width >= 640 && display.height >= 480) primary.modes.push_back(DisplayMode{640, 480, 8});
    for (const auto& [w, h] : sizes)
        for (DWORD bits : {16u, 24u, 32u}) primary.modes.push_back(DisplayMode{w, h, bits});

    // Room for the largest mode at 32 bits, triple-buffered, with a 32-bit depth buffer, and 8 MB of textures.
    std::uint64_t largest = 0;
    for (const auto& [w, h] : sizes) largest = std::max(largest, std::uint64_t{w} * h * 4);
    const std::uint64_t wanted = largest * 4 + 8 * kMegabyte;
    const std::uint64_t rounded = (wanted + kMegabyte - 1) / kMegabyte * kMegabyte;
    if (rounded > primary.videoMemory && rounded <= 0x7FFFFFFF) primary.videoMemory = static_cast<DWORD>(rounded);
}

}  // namespace host
