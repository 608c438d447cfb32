// The window table: creating, deleting, configuring, titling and sizing text windows.
#include <cstdlib>
#include <cstring>

#include "overlay/overlay_state.h"

// Keeps the text windows in a fixed table addressed by index, where 0 means no window. Creation
// hands out slots in rising order and starts again at 1 after the last, so a new window then
// replaces an old one. Each record in use owns three heap buffers, which are released when the
// slot is removed or reused. The setters find their record through Print3DWindowInUse and do
// nothing for a free slot. Fitting measures the stored titles and rows, so it has to come after
// the writing.
Print3DWindow print3dWindows[kPrint3DMaxWindows];
// The slot the next creation takes. A failed creation does not move it on, so the next call tries
// the same slot again.
unsigned print3dWindowCounter = 1;

namespace {

// Text buffers larger than this are refused like a failed allocation; no window needs them.
constexpr unsigned long long kMaxTextBufferBytes = 16ull << 20;

void FreeBuffers(Print3DWindow& w) {
    std::free(w.text);
    std::free(w.leftTitle);
    std::free(w.rightTitle);
    // D3DTPrint3DCreateWindow relies on these nulls: when it skips the allocations for an
    // oversized buffer, its pointer test must find null and not a freed address.
    w.text = w.leftTitle = w.rightTitle = nullptr;
}

}  // namespace

Print3DWindow* Print3DWindowInUse(unsigned window) {
    if (window == 0 || window >= kPrint3DMaxWindows) return nullptr;
    Print3DWindow& w = print3dWindows[window];
    return (w.flags & kPrint3DWindowInUse) ? &w : nullptr;
}

void D3DTPrint3DRemoveWindow(unsigned window) {
    if (window >= kPrint3DMaxWindows) return;
    Print3DWindow& w = print3dWindows[window];
    if (w.flags & kPrint3DWindowInUse) FreeBuffers(w);
    w.flags = 0;
}

void D3DTPrint3DRemoveAllWindows() {
    for (unsigned i = 0; i < kPrint3DMaxWindows; ++i) D3DTPrint3DRemoveWindow(i);
}

unsigned D3DTPrint3DCreateWindow(unsigned columns, unsigned lines) {
    unsigned c = print3dWindowCounter;
    // After slot 499 the counter stands at 500. The next window takes slot 1, and an index still
    // held for the old window 1 then names the new one.
    if (c >= kPrint3DMaxWindows) {
        print3dWindowCounter = c = 1;
        D3DTPrint3DRemoveWindow(1);
        Print3DLog("\nD3DTPrint3DCreateWindow WARNING: MAX_WINDOWS overflow.\n");
    } else if (print3dWindows[c].flags & kPrint3DWindowInUse) {
        D3DTPrint3DRemoveWindow(c);
    }

    Print3DWindow& w = print3dWindows[c];
    // Room for one column and two rows more than the rows themselves use: 80 columns by 50 lines
    // give 82 * 52 = 4264 bytes, while the rows fill 81 * 50 = 4050.
    const unsigned long long textBytes = (columns + 2ull) * (lines + 2ull);
    if (textBytes <= kMaxTextBufferBytes) {
        // The zero fill matters: a row whose first byte is 0 counts as empty when the window is
        // drawn or fitted.
        w.text = static_cast<char*>(std::calloc(static_cast<std::size_t>(textBytes), 1));
        w.leftTitle = static_cast<char*>(std::calloc(kPrint3DTitleBytes, 1));
        w.rightTitle = static_cast<char*>(std::calloc(kPrint3DTitleBytes, 1));
    }
    if (!w.text || !w.leftTitle || !w.rightTitle) {
        // The record stays free, so nothing can reach a half-built window.
        FreeBuffers(w);
        w.flags = 0;
        Print3DLog("\nD3DTPrint3DCreateWindow : No memory enough for Text Buffer.\n");
        return 0;
    }
    w.flags = kPrint3DWindowInUse | kPrint3DWindowBody | kPrint3DWindowTitle;
    // One byte more than the columns, for the terminating zero; row i starts at i * rowWidth.
    w.rowWidth = columns + 1;
    w.lines = lines;
    w.cursor = 0;
    w.titleSize = 1.0f;
    w.titleWidth = 0.0f;
    w.leftTitleColour = kPrint3DDefaultTitleTextColour;
    w.rightTitleColour = kPrint3DDefaultTitleTextColour;
    w.titleBarColour = kPrint3DDefaultTitleBarColour;
    w.textSize = 0.5f;
    w.textColour = kPrint3DWhite;
    w.backgroundColour = kPrint3DDefaultBodyColour;
    w.x = w.y = 0.0f;
    // These are virtual units, not the percentages D3DTPrint3DConfigureWindow takes.
    w.width = w.height = 20.0f;
    w.reserved[0] = w.reserved[1] = 0;
    print3dWindowCounter = c + 1;
    return c;
}

void D3DTPrint3DWindowOptions(unsigned window, unsigned commands) {
    Print3DWindow* w = Print3DWindowInUse(window);
    if (!w) return;
    if (commands & kPrint3DShowBody) w->flags |= kPrint3DWindowBody;
    // Hiding is tested after showing, so a call that carries both bits hides the part. The box and
    // auto-size bits below have no opposite command and stay set until the slot is removed or
    // created anew.
    if (commands & kPrint3DHideBody) w->flags &= ~kPrint3DWindowBody;
    if (commands & kPrint3DShowTitle) w->flags |= kPrint3DWindowTitle;
    if (commands & kPrint3DHideTitle) w->flags &= ~kPrint3DWindowTitle;
    if (commands & kPrint3DOpaqueBoxes) w->flags |= kPrint3DWindowOpaque;
    if (commands & kPrint3DNoBoxes) w->flags |= kPrint3DWindowNoBox;
    if (commands & kPrint3DAutoSize) {
        w->flags |= kPrint3DWindowAutoSize;
        // Runs after the title bits of the same call are applied, because the fit counts the
        // titles only while the title bar is shown.
        D3DTPrint3DFitWindow(window, 0);
    }
    if (commands & kPrint3DPlainBoxes) w->flags |= kPrint3DWindowPlainBox;
}

void D3DTPrint3DConfigureWindow(unsigned window, DWORD backgroundColour, DWORD textColour, float textSize, float x,
                                float y, float width, float height) {
    Print3DWindow* w = Print3DWindowInUse(window);
    if (!w) return;
    w->backgroundColour = backgroundColour;
    w->textColour = textColour;
    w->textSize = textSize;
    w->x = x * kPrint3DUnitsPerPercentX;
    w->y = y * kPrint3DUnitsPerPercentY;
    w->width = width * kPrint3DUnitsPerPercentX;
    w->height = height * kPrint3DUnitsPerPercentY;
}

void D3DTPrint3DWindowTitle(unsigned window, DWORD titleBarColour, float titleSize, DWORD leftTitleColour,
                            const char* leftTitle, DWORD rightTitleColour, const char* rightTitle) {
    Print3DWindow* w = Print3DWindowInUse(window);
    if (!w) return;
    w->titleBarColour = titleBarColour;
    w->titleSize = titleSize;
    w->leftTitleColour = leftTitleColour;
    w->rightTitleColour = rightTitleColour;
    auto copy = [](char* buffer, const char* title) {
        if (!title) return;
        std::strncpy(buffer, title, kPrint3DTitleBytes - 1);
        // strncpy writes no terminator when the title fills the buffer, so the last byte is set by
        // hand and a longer title is cut.
        buffer[kPrint3DTitleBytes - 1] = 0;
    };
    copy(w->leftTitle, leftTitle);
    copy(w->rightTitle, rightTitle);
    // Measured from the stored copy, so a cut or kept title counts as it will be drawn. The extra
    // 10 units are the gap before the right title.
    w->titleWidth = D3DTPrint3DGetTextWidth(titleSize, w->leftTitle) + 10.0f;
}

void D3DTPrint3DFitWindow(unsigned window, unsigned mode) {
    Print3DWindow* w = Print3DWindowInUse(window);
    if (!w) return;
    if (mode == 0 || mode == 1) {
        float a = 0.0f;
        if (w->flags & kPrint3DWindowTitle) {
            a = D3DTPrint3DGetTextWidth(w->titleSize, w->leftTitle);
            a = a + D3DTPrint3DGetTextWidth(w->titleSize, w->rightTitle) + 12.0f;
        }
        // The widest row wins over the titles; empty rows measure 0 and change nothing.
        for (unsigned i = 0; i < w->lines; ++i) {
            const float rowWidth =
                D3DTPrint3DGetTextWidth(w->textSize, w->text + static_cast<std::size_t>(i) * w->rowWidth);
            if (rowWidth > a) a = rowWidth;
        }
        w->width = a - 2.0f + kPrint3DBoxPadding;
    }
    if (mode == 0 || mode == 2) {
        unsigned n = 0;
        if (w->cursor != 0 && w->lines >= 2) {
            // Searches upwards for the last row with text, so blank rows between texts still
            // count. With text in rows 0 and 2, n is 2 and the height covers three rows.
            for (unsigned i = w->lines; i-- > 0;) {
                if (w->text[static_cast<std::size_t>(i) * w->rowWidth] != 0) {
                    n = i;
                    break;
                }
            }
        }
        w->height = w->textSize > 0.0f ? (n + 1) * w->textSize * kPrint3DRowHeight + kPrint3DBoxPadding
                                       : (n + 1) * kPrint3DSmallLineHeight + kPrint3DBoxPadding;
    }
}

int D3DTPrint3DCreateStandardWindow(float x, float y, unsigned columns, const char* title, const char* text) {
    if (!title && !text) return -1;
    const DWORD textColour = title ? kPrint3DWhite : kPrint3DStandardTextColour;
    const DWORD background = title ? kPrint3DStandardTitledBodyColour : kPrint3DStandardBodyColour;
    const unsigned window = D3DTPrint3DCreateWindow(columns, title ? 50 : 1);
    if (window == 0) return 0;
    D3DTPrint3DConfigureWindow(window, background, textColour, 0.5f, x, y, 20.0f, 20.0f);
    if (title)
        D3DTPrint3DWindowTitle(window, kPrint3DStandardBodyColour, 0.6f, kPrint3DStandardTextColour, title,
                               kPrint3DStandardTextColour, "\x01\x02\x03\x04");
    // Application text is printed as it is, never read as a format.
    if (text) D3DTPrint3DWindowWrite(window, "%s", text);
    // The options come last, so that the automatic fit sees the title and text already stored.
    unsigned commands = kPrint3DAutoSize;
    if (!text) commands |= kPrint3DHideBody;
    if (!title) commands |= kPrint3DHideTitle;
    D3DTPrint3DWindowOptions(window, commands);
    return static_cast<int>(window);
}
