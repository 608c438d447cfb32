// Drawing in the classic look: fills, bevels, buttons, focus rectangles, title bars, text in the UI font,
// pictures with alpha and the small marks of menus and title bars.
#include "platform/host/presenter_classic_canvas.h"

#include <algorithm>

namespace host::classic {

const ui::Face& FaceOf(Weight weight) { return weight == Weight::Bold ? ui::kBold : ui::kRegular; }

// Adds up the same advances by which Text moves its pen, so Text returns x plus this width. The
// cast keeps bytes above 127 from turning into negative glyph codes.
int TextWidth(std::string_view text, Weight weight) {
    const ui::Face& face = FaceOf(weight);
    int width = 0;
    for (char c : text) width += ui::GlyphOf(face, static_cast<unsigned char>(c)).advance;
    return width;
}

// Taken from the regular face for both weights, so bold text does not change the line spacing.
int LineHeight() { return ui::kRegular.ascent + ui::kRegular.descent; }

// Centres the capitals, not the whole line, so descenders hang below. With a capital height of 8
// in a height of 18 the baseline is top + 13, leaving five rows free above and below.
int CentredBaseline(int top, int height) { return top + (height + ui::kRegular.capHeight) / 2; }

// Right and bottom are exclusive. The rectangle is clipped to the canvas, so the methods that draw
// through Fill may be given positions partly or wholly outside it.
void Canvas::Fill(int left, int top, int right, int bottom, std::uint32_t colour) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width);
    bottom = std::min(bottom, height);
    // An inverted range must not reach std::fill, which would run past its end. An inverted height
    // needs no test, as the loop then does not run.
    if (left >= right) return;
    for (int y = top; y < bottom; ++y)
        std::fill(pixels + static_cast<std::size_t>(y) * width + left,
                  pixels + static_cast<std::size_t>(y) * width + right, colour);
}

// The bottom and right lines are drawn last and at full length, so the top right and bottom left
// corners take bottomRight's colour.
void Canvas::Bevel(const RECT& r, std::uint32_t topLeft, std::uint32_t bottomRight) {
    const int left = static_cast<int>(r.left), top = static_cast<int>(r.top);
    const int right = static_cast<int>(r.right), bottom = static_cast<int>(r.bottom);
    HLine(left, right - 1, top, topLeft);
    VLine(left, top, bottom - 1, topLeft);
    HLine(left, right, bottom - 1, bottomRight);
    VLine(right - 1, top, bottom, bottomRight);
}

// Two nested one-pixel rings; the inside is not filled.
void Canvas::RaisedEdge(const RECT& r) {
    Bevel(r, kFace, kDarkShadow);
    Bevel(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, kLight, kShadow);
}

// A default button gives its outermost pixel to a dark ring and the bevel moves in by one, so the
// button keeps its outer size.
void Canvas::Button(const RECT& r, bool pressed, bool isDefault) {
    Fill(r, kFace);
    RECT edge = r;
    if (isDefault) {
        Bevel(edge, kDarkShadow, kDarkShadow);
        edge = RECT{edge.left + 1, edge.top + 1, edge.right - 1, edge.bottom - 1};
    }
    // Pressed, the ring has the same colour on all four sides, which makes the button look flat.
    if (pressed) {
        Bevel(edge, kShadow, kShadow);
    } else {
        Bevel(edge, kLight, kDarkShadow);
        Bevel(RECT{edge.left + 1, edge.top + 1, edge.right - 1, edge.bottom - 1}, kFace, kShadow);
    }
}

void Canvas::FocusRect(const RECT& r) {
    // Every other pixel along the edge, black on the grey face.
    const int left = static_cast<int>(r.left), top = static_cast<int>(r.top);
    // RECT's right and bottom are exclusive, so these are the last column and row inside it.
    const int right = static_cast<int>(r.right) - 1, bottom = static_cast<int>(r.bottom) - 1;
    for (int x = left; x <= right; x += 2) {
        Fill(x, top, x + 1, top + 1, kText);
        Fill(x, bottom, x + 1, bottom + 1, kText);
    }
    for (int y = top; y <= bottom; y += 2) {
        Fill(left, y, left + 1, y + 1, kText);
        Fill(right, y, right + 1, y + 1, kText);
    }
}

void Canvas::Gradient(const RECT& r, std::uint32_t left, std::uint32_t right) {
    const int x0 = static_cast<int>(r.left), x1 = static_cast<int>(r.right);
    // Dividing by the width less one gives the last column exactly the right colour. The minimum
    // of 1 avoids a division by zero when there is a single column.
    const int span = std::max(1, x1 - x0 - 1);
    for (int x = x0; x < x1; ++x) {
        const int t = x - x0;
        std::uint32_t colour = 0;
        // Each channel is blended on its own, in signed arithmetic so that it can also fall. From
        // 0 to 200 over 101 columns, column 50 gets 100.
        for (int shift = 0; shift <= 16; shift += 8) {
            const int a = static_cast<int>((left >> shift) & 0xFF), b = static_cast<int>((right >> shift) & 0xFF);
            colour |= static_cast<std::uint32_t>(a + (b - a) * t / span) << shift;
        }
        VLine(x, static_cast<int>(r.top), static_cast<int>(r.bottom), colour);
    }
}

// Returns the pen position after the last glyph, where further text can continue. underline is a
// byte index into text; one outside it, such as -1, underlines nothing.
int Canvas::Text(std::string_view text, int x, int baseline, std::uint32_t colour, int underline, Weight weight) {
    const ui::Face& face = FaceOf(weight);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const ui::Glyph& g = ui::GlyphOf(face, static_cast<unsigned char>(text[i]));
        for (int row = 0; row < g.height; ++row) {
            // The leftmost pixel is the highest of the 16 bits: 0xA000 sets columns 0 and 2.
            const std::uint16_t bits = face.rows[g.firstRow + row];
            const int y = baseline - g.top + row;
            for (int col = 0; col < g.width; ++col)
                if (bits & (0x8000u >> col)) Fill(x + g.left + col, y, x + g.left + col + 1, y + 1, colour);
        }
        // One pixel shorter than the advance, to stay clear of the next letter, and drawn before x
        // moves on.
        if (static_cast<int>(i) == underline) HLine(x, x + std::max(1, g.advance - 1), baseline + 1, colour);
        x += g.advance;
    }
    return x;
}

// Colours are not premultiplied by alpha. Clipping is done per pixel, so the picture may overhang
// any edge.
void Canvas::Picture(const std::uint32_t* argb, int pictureWidth, int pictureHeight, int x, int y) {
    for (int row = 0; row < pictureHeight; ++row) {
        const int ty = y + row;
        if (ty < 0 || ty >= height) continue;
        for (int col = 0; col < pictureWidth; ++col) {
            const int tx = x + col;
            if (tx < 0 || tx >= width) continue;
            const std::uint32_t s = argb[static_cast<std::size_t>(row) * pictureWidth + col];
            const std::uint32_t a = s >> 24;
            if (a == 0) continue;
            std::uint32_t& d = pixels[static_cast<std::size_t>(ty) * width + tx];
            std::uint32_t out = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const std::uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
                // Adding 127 rounds to nearest. Alpha 255 gives exactly the source, and white over
                // black at alpha 128 gives 128.
                out |= ((sc * a + dc * (255 - a) + 127) / 255) << shift;
            }
            d = out;
        }
    }
}

void Canvas::Check(int x, int y, std::uint32_t colour) {
    // A 7 x 7 tick, 3 pixels thick.
    static const int rise[7] = {2, 3, 4, 3, 2, 1, 0};
    // Column 2 is the lowest, covering rows 4 to 6, and column 6 ends the long arm at rows 0 to 2.
    for (int i = 0; i < 7; ++i) Fill(x + i, y + rise[i], x + i + 1, y + rise[i] + 3, colour);
}

// Columns of 7, 5, 3 and 1 pixels form a solid triangle pointing right.
void Canvas::Arrow(int x, int y, std::uint32_t colour) {
    for (int i = 0; i < 4; ++i) Fill(x + i, y + i, x + i + 1, y + 7 - i, colour);
}

void Canvas::Cross(int x, int y, std::uint32_t colour) {
    // Two strokes two pixels wide, corner to corner.
    for (int i = 0; i < 7; ++i) {
        // The strokes meet in row 3, where both cover columns 3 and 4. The whole mark is 8 wide
        // and 7 high.
        Fill(x + i, y + i, x + i + 2, y + i + 1, colour);
        Fill(x + 6 - i, y + i, x + 8 - i, y + i + 1, colour);
    }
}

}  // namespace host::classic
