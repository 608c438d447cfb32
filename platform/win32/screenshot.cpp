// A window's client area as the desktop picture shows it, written to a 24-bit BMP (tests of held windows).
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/api/bmp_file.h"
#include "platform/api/file_commit.h"
#include "platform/host/desktop.h"
#include "platform/win32/host_hooks.h"
#include "platform/win32/win32_state.h"

namespace win32host {

// Copies a window's client area out of the desktop picture and saves it as a BMP. The client
// rectangle is first clipped to the desktop, then read row by row into a pixel buffer, and finally
// joined to the headers and written in one go. Each failure returns false with a reason in
// `error`.
bool WriteClientScreenshot(HWND window, const char* windowsPath, std::string& error) {
    using namespace detail;
    Win32Window* w = LiveWindow(window);
    if (!w) {
        error = "no window";
        return false;
    }
    host::Desktop& d = host::Desktop::Instance();
    RECT c = ClientRectOnScreen(*w);
    c.left = std::max(c.left, LONG{0});
    c.top = std::max(c.top, LONG{0});
    c.right = std::min(c.right, static_cast<LONG>(d.Width()));
    c.bottom = std::min(c.bottom, static_cast<LONG>(d.Height()));
    // Also catches a minimised window, whose client rectangle is empty.
    if (c.right <= c.left || c.bottom <= c.top) {
        error = "the client area is not on the desktop";
        return false;
    }
    const LONG width = c.right - c.left, height = c.bottom - c.top;
    // BMP rows are padded to a multiple of 4 bytes, so 5 pixels take 16 bytes rather than 15. The
    // zero-filled buffer supplies the padding.
    const std::size_t stride = bmp::RowStride24(static_cast<std::size_t>(width));
    std::vector<BYTE> pixels(stride * static_cast<std::size_t>(height), 0);
    std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
    for (LONG y = 0; y < height; ++y) {
        d.ReadRow(c.left, c.top + y, static_cast<int>(width), row.data());
        BYTE* dst = pixels.data() + static_cast<std::size_t>(height - 1 - y) * stride;  // bottom-up
        for (LONG x = 0; x < width; ++x) {
            const std::uint32_t v = row[static_cast<std::size_t>(x)];
            // A 24-bit BMP stores blue, green, red, so the low byte of the desktop value is
            // written as blue.
            dst[x * 3] = static_cast<BYTE>(v);
            dst[x * 3 + 1] = static_cast<BYTE>(v >> 8);
            dst[x * 3 + 2] = static_cast<BYTE>(v >> 16);
        }
    }
    const auto headers = bmp::Headers24(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    std::vector<BYTE> file(headers.begin(), headers.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    const std::string path = HostPath(windowsPath);
    // A null `windowsPath` ends here too, since HostPath turns it into an empty string; the
    // message below can therefore use the pointer.
    if (path.empty()) {
        error = "the path is empty";
        return false;
    }
    // Whole or not at all: a file already there is replaced only by a complete picture.
    if (!host::WriteWholeFile(path, file.data(), file.size(), host::Existing::Replace, error)) {
        error = std::string("cannot write ") + windowsPath + ": " + error;
        return false;
    }
    return true;
}

}  // namespace win32host
