// Where the menu bar's items and a popup's items lie in the view: the classic metrics with the presenter's UI
// font.
#include <algorithm>
#include <cctype>

#include "platform/host/presenter_classic_canvas.h"
#include "platform/win32/menu_mode.h"
#include "platform/win32/win32_state.h"

namespace win32host::detail {

namespace {
constexpr int kPopupFrame = 3;  // raised border and its padding
constexpr int kItemHeight = 17;
constexpr int kSeparatorHeight = 9;
constexpr int kCheckColumn = 17;  // left of the labels: the check mark
constexpr int kArrowColumn = 17;  // right of the accelerators: a submenu's arrow
constexpr int kAcceleratorGap = 18;
}  // namespace

// Splits "&Open\tCtrl+O" into the label "Open", the accelerator "Ctrl+O", the mnemonic 'O' and the
// underline position 0.
ItemText SplitItemText(const std::string& text) {
    ItemText out;
    const std::size_t tab = text.find('\t');
    const std::string shown = text.substr(0, tab);
    if (tab != std::string::npos) out.accelerator = text.substr(tab + 1);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // "&&" yields one literal ampersand, and a lone "&" at the end stays as text. The first
        // marked letter becomes the mnemonic, in upper case so that it compares directly with a
        // virtual key.
        if (shown[i] == '&' && i + 1 < shown.size()) {
            ++i;
            if (shown[i] != '&' && out.mnemonic == 0) {
                out.mnemonic = static_cast<char>(std::toupper(static_cast<unsigned char>(shown[i])));
                out.underline = static_cast<int>(out.label.size());
            }
        }
        out.label += shown[i];
    }
    return out;
}

int TextWidth(const std::string& text) { return host::classic::TextWidth(text); }

BarLayout LayoutBar(HMENU bar, int viewWidth) {
    BarLayout layout;
    Win32Menu* m = LiveMenu(bar);
    if (!m) return layout;
    int x = 0;
    for (const MenuItem& item : m->items) {
        const int w = (item.flags & MF_SEPARATOR) ? kBarItemPadding
                                                  : TextWidth(SplitItemText(item.text).label) + 2 * kBarItemPadding;
        // One rectangle per item, separators included, so indexes match the menu's. The right edge
        // is cut at the view but x runs on: in a view of 100, an item from 90 to 120 ends at 100,
        // and the next is empty at 120 and cannot be hit.
        layout.items.push_back(RECT{x, 1, std::min(x + w, std::max(viewWidth, x)), kMenuBarHeight - 1});
        x += w;
    }
    return layout;
}

// Lays the items out from (0, 0) first, because the frame's size, and so its final place, is known
// only afterwards.
PopupLayout LayoutPopup(HMENU popup, int x, int y, int viewWidth, int viewHeight, int flipX) {
    PopupLayout layout;
    Win32Menu* m = LiveMenu(popup);
    if (!m) return layout;
    int labels = 0, accelerators = 0;
    for (const MenuItem& item : m->items) {
        if (item.flags & MF_SEPARATOR) continue;
        const ItemText t = SplitItemText(item.text);
        labels = std::max(labels, TextWidth(t.label));
        accelerators = std::max(accelerators, TextWidth(t.accelerator));
    }
    layout.labelOffset = kCheckColumn;
    layout.acceleratorOffset = kCheckColumn + labels + kAcceleratorGap;
    layout.columnWidth = layout.acceleratorOffset + accelerators + kArrowColumn;

    // Items go down a column until the view's height is used, then on in the next column.
    const int usable = std::max(kItemHeight, viewHeight - 2 * kPopupFrame);
    int column = 0, row = 0, tallest = 0;
    for (const MenuItem& item : m->items) {
        const int h = (item.flags & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight;
        // The test on `row` keeps a column from staying empty. In a view 100 high 94 are usable:
        // five items take 85, and the sixth would reach 102, so it starts a new column.
        if (row > 0 && row + h > usable) {
            ++column;
            row = 0;
        }
        const int left = column * layout.columnWidth;
        layout.items.push_back(RECT{left, row, left + layout.columnWidth, row + h});
        row += h;
        tallest = std::max(tallest, row);
    }
    const int width = (column + 1) * layout.columnWidth + 2 * kPopupFrame;
    const int height = tallest + 2 * kPopupFrame;
    // A popup that would leave the view on the right is placed to end at flipX instead: with x
    // 500, width 200, view 640 and flipX 420 it starts at 220.
    if (x + width > viewWidth) x = std::min(flipX, viewWidth) - width;
    x = std::max(0, x);
    if (y + height > viewHeight) y = viewHeight - height;
    // Clamped last, so a popup larger than the view keeps its top visible.
    y = std::max(0, y);
    layout.frame = RECT{x, y, x + width, y + height};
    // Moves the item rectangles into view coordinates, inside the frame's border.
    for (RECT& r : layout.items) {
        r.left += x + kPopupFrame;
        r.right += x + kPopupFrame;
        r.top += y + kPopupFrame;
        r.bottom += y + kPopupFrame;
    }
    return layout;
}

}  // namespace win32host::detail
