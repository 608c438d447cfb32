// Printing into a text window: word wrap at spaces, full rows, line feeds and scrolling.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "overlay/overlay_state.h"

namespace {

// Characters after position `space` up to the next space, line feed or the end of the text.
std::size_t NextWordLength(const char* text, std::size_t length, std::size_t space) {
    std::size_t m = 0;
    for (std::size_t k = space + 1; k < length && text[k] != ' ' && text[k] != '\n'; ++k) ++m;
    return m;
}

void PutText(Print3DWindow& w, const char* text, std::size_t length) {
    const std::size_t rowWidth = w.rowWidth;
    const std::size_t columns = rowWidth - 1;
    std::size_t col = w.cursor % rowWidth;
    std::size_t row = w.cursor / rowWidth;
    auto endRow = [&] {
        w.text[w.cursor] = 0;
        ++row;
        w.cursor = row * rowWidth;
        col = 0;
    };
    for (std::size_t k = 0; k < length; ++k) {
        const char ch = text[k];
        if (ch == ' ') {
            const std::size_t m = NextWordLength(text, length, k);
            if (m + 2 < rowWidth && col + m + 2 > rowWidth) {
                endRow();  // the space is dropped
                continue;
            }
        }
        if (col >= columns) endRow();
        // Rows end only as the next character arrives, so the cursor is at most one row past the last.
        if (row >= w.lines) {
            std::memmove(w.text, w.text + rowWidth, (w.lines - 1) * rowWidth);
            std::memset(w.text + (w.lines - 1) * rowWidth, 0, rowWidth);
            row = w.lines - 1;
            w.cursor = row * rowWidth;
            col = 0;
        }
        if (ch == '\n') {
            endRow();
            continue;
        }
        w.text[w.cursor] = ch;
        ++w.cursor;
        ++col;
    }
}

}  // namespace

void D3DTPrint3DWindowWrite(unsigned window, const char* format, ...) {
    Print3DWindow* w = Print3DWindowInUse(window);
    if (!w || !format) return;
    // A window without a usable row shows nothing, so it takes nothing.
    if (w->rowWidth < 2 || w->lines == 0) return;

    const std::size_t size = (static_cast<std::size_t>(w->lines) + 1) * (static_cast<std::size_t>(w->rowWidth) + 1);
    char* buffer = static_cast<char*>(std::malloc(size));
    if (!buffer) return;
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    if (written >= 0) PutText(*w, buffer, std::strlen(buffer));
    std::free(buffer);
    if (w->flags & kPrint3DWindowAutoSize) D3DTPrint3DFitWindow(window, 0);
}
