// Draws the menu bar and the open popups in the classic style: grey face, bevelled popup frames, navy
// highlight, embossed greyed text, check marks, submenu arrows, underlined mnemonics and accelerator texts.
#include <algorithm>

#include "platform/win32/menu_mode.h"
#include "platform/win32/win32_state.h"

namespace win32host::detail {

namespace {

constexpr std::uint32_t kFace = 0xC0C0C0;
constexpr std::uint32_t kLight = 0xFFFFFF;
constexpr std::uint32_t kShadow = 0x808080;
constexpr std::uint32_t kDarkShadow = 0x000000;
constexpr std::uint32_t kText = 0x000000;
constexpr std::uint32_t kHighlight = 0x000080;
constexpr std::uint32_t kHighlightText = 0xFFFFFF;
constexpr int kCapHeight = 7;  // rows of a capital letter (the font's last two rows are descenders)

struct Canvas {
    std::uint32_t* pixels;
    int width, height;

    void Fill(int left, int top, int right, int bottom, std::uint32_t colour) {
        left = std::max(left, 0);
        top = std::max(top, 0);
        right = std::min(right, width);
        bottom = std::min(bottom, height);
        for (int y = top; y < bottom; ++y)
            std::fill(pixels + static_cast<std::size_t>(y) * width + left,
                      pixels + static_cast<std::size_t>(y) * width + std::max(left, right), colour);
    }
    void HLine(int left, int right, int y, std::uint32_t c) { Fill(left, y, right, y + 1, c); }
    void VLine(int x, int top, int bottom, std::uint32_t c) { Fill(x, top, x + 1, bottom, c); }

    // A bevel: `topLeft` on the top and left edges, `bottomRight` on the others.
    void Bevel(const RECT& r, std::uint32_t topLeft, std::uint32_t bottomRight) {
        HLine(r.left, r.right - 1, r.top, topLeft);
        VLine(r.left, r.top, r.bottom - 1, topLeft);
        HLine(r.left, r.right, r.bottom - 1, bottomRight);
        VLine(r.right - 1, r.top, r.bottom, bottomRight);
    }

    void Glyph(unsigned char c, int x, int y, std::uint32_t colour) {
        const BYTE* rows = GlyphRows(c);
        for (int r = 0; r < kFontRows; ++r)
            for (int col = 0; col < kFontColumns; ++col)
                if (rows[r] & (1u << (kFontColumns - 1 - col))) Fill(x + col, y + r, x + col + 1, y + r + 1, colour);
    }

    void Text(const std::string& text, int x, int y, std::uint32_t colour, int underline = -1) {
        for (std::size_t i = 0; i < text.size(); ++i)
            Glyph(static_cast<unsigned char>(text[i]), x + static_cast<int>(i) * 6, y, colour);
        if (underline >= 0) HLine(x + underline * 6, x + underline * 6 + 5, y + kCapHeight + 1, colour);
    }

    // Text as an item shows it: normal, highlighted, or greyed (embossed, or flat grey on the highlight).
    void ItemLabel(const std::string& text, int x, int y, bool greyed, bool hot, int underline) {
        if (greyed && !hot) Text(text, x + 1, y + 1, kLight, underline);
        const std::uint32_t colour = greyed ? kShadow : (hot ? kHighlightText : kText);
        Text(text, x, y, colour, underline);
    }

    void Check(int x, int y, std::uint32_t colour) {
        // A 7 x 7 tick, 3 pixels thick.
        static const int rise[7] = {2, 3, 4, 3, 2, 1, 0};
        for (int i = 0; i < 7; ++i) Fill(x + i, y + rise[i], x + i + 1, y + rise[i] + 3, colour);
    }

    void Arrow(int x, int y, std::uint32_t colour) {
        for (int i = 0; i < 4; ++i) Fill(x + i, y + i, x + i + 1, y + 7 - i, colour);
    }
};

void PaintBar(Canvas& c, HMENU bar, const MenuLoopView& loop) {
    c.Fill(0, 0, c.width, kMenuBarHeight, kFace);
    Win32Menu* m = LiveMenu(bar);
    if (!m) return;
    const BarLayout layout = LayoutBar(bar, c.width);
    for (std::size_t i = 0; i < layout.items.size(); ++i) {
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
        const int shift = (loop.active && loop.popupOpen && static_cast<int>(i) == loop.barItem) ? 1 : 0;
        c.ItemLabel(t.label, r.left + 6 + shift, (kMenuBarHeight - kCapHeight) / 2 + shift,
                    (item.flags & (MF_GRAYED | MF_DISABLED)) != 0, false, t.underline);
    }
}

void PaintPopup(Canvas& c, const OpenPopup& popup) {
    Win32Menu* m = LiveMenu(popup.menu);
    if (!m) return;
    const RECT& f = popup.layout.frame;
    c.Fill(f.left, f.top, f.right, f.bottom, kFace);
    c.Bevel(f, kFace, kDarkShadow);
    c.Bevel(RECT{f.left + 1, f.top + 1, f.right - 1, f.bottom - 1}, kLight, kShadow);
    for (std::size_t i = 0; i < m->items.size() && i < popup.layout.items.size(); ++i) {
        const MenuItem& item = m->items[i];
        const RECT& r = popup.layout.items[i];
        if (item.flags & MF_SEPARATOR) {
            const int y = (r.top + r.bottom) / 2 - 1;
            c.HLine(r.left + 1, r.right - 1, y, kShadow);
            c.HLine(r.left + 1, r.right - 1, y + 1, kLight);
            continue;
        }
        const bool hot = static_cast<int>(i) == popup.hot;
        const bool greyed = (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
        if (hot) c.Fill(r.left, r.top, r.right, r.bottom, kHighlight);
        const std::uint32_t mark = greyed ? kShadow : (hot ? kHighlightText : kText);
        const int textY = r.top + (r.bottom - r.top - kCapHeight) / 2;
        if (item.flags & MF_CHECKED) c.Check(r.left + 5, r.top + 5, mark);
        const ItemText t = SplitItemText(item.text);
        c.ItemLabel(t.label, r.left + popup.layout.labelOffset, textY, greyed, hot, t.underline);
        if (!t.accelerator.empty())
            c.ItemLabel(t.accelerator, r.left + popup.layout.acceleratorOffset, textY, greyed, hot, -1);
        if (item.flags & MF_POPUP) c.Arrow(r.right - 11, r.top + 5, mark);
    }
}

}  // namespace

void PaintMenus(HWND window, std::uint32_t* pixels, int width, int height, bool fullScreen) {
    if (!pixels || width <= 0 || height <= 0) return;
    HMENU bar = GetMenu(window);
    const MenuLoopView loop = CurrentMenuLoop(width, height);
    Canvas c{pixels, width, height};
    if (bar && (!fullScreen || loop.active)) PaintBar(c, bar, loop);
    for (const OpenPopup& popup : loop.popups) PaintPopup(c, popup);
}

}  // namespace win32host::detail
