// Drawing one text window: title bar with its left and right titles, then the body box and its rows.
#include <algorithm>

#include "overlay/overlay_state.h"

// Draws a window from its record: the title bar first, then the body directly below it, each box
// before its text so that the text lies on top. The early returns stand before the device states
// are saved, so each save is matched by the restore at the end. The stored height covers the body
// alone; the title bar's height is added to it.
void D3DTPrint3DDisplayWindow(unsigned window) {
    if (!print3d.initialised) {
        Print3DLog(
            "D3DTPrint3DDisplayWindow : You must call D3DTPrint3DSetTextures() at least ONCE\n"
            "before using this function!!!\n");
        return;
    }
    const Print3DWindow* w = Print3DWindowInUse(window);
    if (!w) return;

    D3DTPrint3DRenderStates(0);
    const bool boxes = !(w->flags & kPrint3DWindowNoBox);
    float titleHeight = 0.0f;
    if (w->flags & kPrint3DWindowTitle) {
        titleHeight = w->titleSize < 0.0f ? 24.0f : w->titleSize * 23.5f + kPrint3DBoxPadding;
        if (boxes) D3DTPrint3DDrawWindowBox(window, w->titleBarColour, 0.0f, w->x, w->y, w->width, titleHeight);
        D3DTPrint3DDrawString(window, 0.0f, w->x + kPrint3DTextInset, w->y + 7.0f, w->titleSize, w->leftTitleColour,
                              w->leftTitle);
        // At the right end of the bar, but never over the left title.
        const float rightWidth = D3DTPrint3DGetTextWidth(w->titleSize, w->rightTitle);
        // The larger offset wins: with a bar 100 wide, a titleWidth of 80 and a right title 40
        // wide, the title starts at 80.
        const float rightX = w->x + std::max(w->width - rightWidth - kPrint3DTextInset, w->titleWidth);
        D3DTPrint3DDrawString(window, 0.0f, rightX, w->y + 7.0f, w->titleSize, w->rightTitleColour, w->rightTitle);
    }
    if (w->flags & kPrint3DWindowBody) {
        if (boxes)
            D3DTPrint3DDrawWindowBox(window, w->backgroundColour, 0.0f, w->x, w->y + titleHeight, w->width, w->height);
        const float rowHeight = w->textSize < 0.0f ? kPrint3DSmallLineHeight : w->textSize * kPrint3DRowHeight;
        for (unsigned i = 0; i < w->lines; ++i) {
            const char* row = w->text + static_cast<std::size_t>(i) * w->rowWidth;
            // A blank row draws nothing but keeps its place, since each row's position comes from
            // i.
            if (row[0] == 0) continue;
            D3DTPrint3DDrawString(window, 0.0f, w->x + kPrint3DTextInset,
                                  w->y + titleHeight + kPrint3DTextInset + i * rowHeight, w->textSize, w->textColour,
                                  row);
        }
    }
    D3DTPrint3DRenderStates(1);
}
