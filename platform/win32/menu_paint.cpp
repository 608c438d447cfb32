// Draws the menu bar and the open popups in the classic style (the presenter's classic canvas, in the UI font):
// grey face, bevelled popup frames, navy highlight, embossed greyed text, check marks, submenu arrows,
// underlined mnemonics and accelerator texts.
#include <algorithm>

#include "platform/host/presenter_classic_canvas.h"
#include "platform/win32/menu_mode.h"
#include "platform/win32/win32_state.h"

namespace win32host::detail {

namespace {

using host::classic::Canvas;
using namespace host::classic;

// Text as an item shows it: normal, highlighted, or greyed (embossed, or flat grey on the highlight).
void ItemLabel(Canvas& c, const std::string& text, int x, int baseline, bool greyed, bool hot, int underline) {
    // Greyed text is embossed: a light copy goes down first, one pixel right and below, and the
    // shadow-coloured text then covers most of it. On the highlight the light copy is left out,
    // which gives the flat grey.
    if (greyed && !hot) c.Text(text, x + 1, baseline + 1, kLight, underline);
    const std::uint32_t colour = greyed ? kShadow : (hot ? kHighlightText : kText);
    c.Text(text, x, baseline, colour, underline);
}

// The strip is filled before the handle is looked up, so a bar that is no longer live still leaves
// a plain grey band. A bar item's highlight is only its bevel, which is why ItemLabel is always
// told the item is not hot.
void PaintBar(Canvas& c, HMENU bar, const MenuLoopView& loop) {
    c.Fill(0, 0, c.width, kMenuBarHeight, kFace);
    Win32Menu* m = LiveMenu(bar);
    if (!m) return;
    const BarLayout layout = LayoutBar(bar, c.width);
    for (std::size_t i = 0; i < layout.items.size(); ++i) {
        // The layout holds one rectangle per bar item, separators included, so the same index
        // serves both lists.
        const MenuItem& item = m->items[i];
        if (item.flags & MF_SEPARATOR) continue;
        const RECT& r = layout.items[i];
        if (loop.active && static_cast<int>(i) == loop.barItem) {
            // Pressed while its popup is open, raised while only highlighted.
            if (loop.popupOpen)
                c.Bevel(r, kShadow, kLight);
            else
                c.Bevel(r, kLight, kShadow);
        }
        const ItemText t = SplitItemText(item.text);
        // The text of an item with its popup open moves one pixel right and down, matching the
        // sunken bevel.
        const int shift = (loop.active && loop.popupOpen && static_cast<int>(i) == loop.barItem) ? 1 : 0;
        ItemLabel(c, t.label, static_cast<int>(r.left) + kBarItemPadding + shift,
                  CentredBaseline(0, kMenuBarHeight) + shift, (item.flags & (MF_GRAYED | MF_DISABLED)) != 0, false,
                  t.underline);
    }
}

// Paint order matters within a popup: face and frame first, then for each item the highlight, and
// the mark and texts on top of it.
void PaintPopup(Canvas& c, const OpenPopup& popup) {
    Win32Menu* m = LiveMenu(popup.menu);
    if (!m) return;
    const RECT& f = popup.layout.frame;
    c.Fill(f, kFace);
    c.RaisedEdge(f);
    // The layout was computed apart from the live item list, so the loop stops at the shorter of
    // the two.
    for (std::size_t i = 0; i < m->items.size() && i < popup.layout.items.size(); ++i) {
        const MenuItem& item = m->items[i];
        const RECT& r = popup.layout.items[i];
        if (item.flags & MF_SEPARATOR) {
            // The two lines form an engraved groove around the middle of the row. With top 10 and
            // bottom 18, the dark line is at 13 and the light one at 14.
            const int y = (r.top + r.bottom) / 2 - 1;
            c.HLine(r.left + 1, r.right - 1, y, kShadow);
            c.HLine(r.left + 1, r.right - 1, y + 1, kLight);
            continue;
        }
        const bool hot = static_cast<int>(i) == popup.hot;
        const bool greyed = (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
        if (hot) c.Fill(r, kHighlight);
        const std::uint32_t mark = greyed ? kShadow : (hot ? kHighlightText : kText);
        const int left = static_cast<int>(r.left), top = static_cast<int>(r.top);
        const int baseline = CentredBaseline(top, static_cast<int>(r.bottom - r.top));
        if (item.flags & MF_CHECKED) c.Check(left + 5, top + 5, mark);
        const ItemText t = SplitItemText(item.text);
        ItemLabel(c, t.label, left + popup.layout.labelOffset, baseline, greyed, hot, t.underline);
        if (!t.accelerator.empty())
            ItemLabel(c, t.accelerator, left + popup.layout.acceleratorOffset, baseline, greyed, hot, -1);
        if (item.flags & MF_POPUP) c.Arrow(static_cast<int>(r.right) - 11, top + 5, mark);
    }
}

}  // namespace

// The popups come outermost first, so a submenu is painted over the parent it overlaps, and all of
// them over the bar. The view must hold width times height pixels.
void PaintMenus(HWND window, std::uint32_t* pixels, int width, int height, bool fullScreen) {
    if (!pixels || width <= 0 || height <= 0) return;
    HMENU bar = GetMenu(window);
    const MenuLoopView loop = CurrentMenuLoop(width, height);
    Canvas c{pixels, width, height};
    // In full screen the bar covers part of the picture, so it appears only while the menu loop is
    // active.
    if (bar && (!fullScreen || loop.active)) PaintBar(c, bar, loop);
    for (const OpenPopup& popup : loop.popups) PaintPopup(c, popup);
}

}  // namespace win32host::detail
