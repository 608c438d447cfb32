// The classic look of the window's menus and dialogs, drawn into XRGB8888 pixels: grey faces, 3-D bevels,
// the navy highlight, the title bar's blue, text in the UI font (presenter_ui_font.h) with underlined
// accelerators, focus rectangles, check marks and arrows. Everything is clipped to the canvas.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/api/win32.h"
#include "platform/host/presenter_ui_font.h"

namespace host::classic {

constexpr std::uint32_t kFace = 0xC0C0C0;
constexpr std::uint32_t kLight = 0xFFFFFF;
constexpr std::uint32_t kShadow = 0x808080;
constexpr std::uint32_t kDarkShadow = 0x000000;
constexpr std::uint32_t kText = 0x000000;
constexpr std::uint32_t kHighlight = 0x000080;
constexpr std::uint32_t kHighlightText = 0xFFFFFF;
// A title bar runs from the first colour on the left to the second on the right.
constexpr std::uint32_t kActiveTitle = 0x000080, kActiveTitleEnd = 0x1084D0;
constexpr std::uint32_t kInactiveTitle = 0x808080, kInactiveTitleEnd = 0xB4B4B4;
constexpr std::uint32_t kActiveTitleText = 0xFFFFFF, kInactiveTitleText = 0xC0C0C0;

enum class Weight { Regular, Bold };

const ui::Face& FaceOf(Weight weight);
// The pen's advance over the text.
int TextWidth(std::string_view text, Weight weight = Weight::Regular);
// Rows from one line of text to the next.
int LineHeight();
// Where the baseline goes for the text's capitals to sit in the middle of `height` rows from `top`.
int CentredBaseline(int top, int height);

struct Canvas {
    std::uint32_t* pixels;
    int width, height;

    void Fill(int left, int top, int right, int bottom, std::uint32_t colour);
    void Fill(const RECT& r, std::uint32_t colour) {
        Fill(static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right), static_cast<int>(r.bottom),
             colour);
    }
    void HLine(int left, int right, int y, std::uint32_t colour) { Fill(left, y, right, y + 1, colour); }
    void VLine(int x, int top, int bottom, std::uint32_t colour) { Fill(x, top, x + 1, bottom, colour); }
    // `topLeft` on the top and left edges, `bottomRight` on the others.
    void Bevel(const RECT& r, std::uint32_t topLeft, std::uint32_t bottomRight);
    // The raised 2-pixel edge of a popup, a window frame and a button: face and black outside, white and grey
    // inside.
    void RaisedEdge(const RECT& r);
    // A push button: raised, or pressed in (black and grey); the default button has a black frame around it.
    void Button(const RECT& r, bool pressed, bool isDefault);
    // The dotted rectangle of the keyboard focus.
    void FocusRect(const RECT& r);
    // A title bar's fill from `left` colour to `right` colour.
    void Gradient(const RECT& r, std::uint32_t left, std::uint32_t right);

    // Text with its pen starting at `x` on `baseline`; the character at index `underline` (if any) is
    // underlined. Returns the pen's end.
    int Text(std::string_view text, int x, int baseline, std::uint32_t colour, int underline = -1,
             Weight weight = Weight::Regular);
    // A 0xAARRGGBB picture laid over the canvas by its alpha.
    void Picture(const std::uint32_t* argb, int pictureWidth, int pictureHeight, int x, int y);

    void Check(int x, int y, std::uint32_t colour);  // a 7 x 7 tick
    void Arrow(int x, int y, std::uint32_t colour);  // a submenu's arrow, 4 x 7
    void Cross(int x, int y, std::uint32_t colour);  // a close box's cross, 8 x 7
};

}  // namespace host::classic
