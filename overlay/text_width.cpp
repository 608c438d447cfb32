// Measuring text in virtual units, before the screen scale.
#include "overlay/font_data.h"
#include "overlay/overlay_state.h"

// Adds up one advance per byte: a space takes a fixed width, and digits all take the width of '0',
// so a changing number keeps its width. A null text measures 0; a negative size only selects the
// small font.
float D3DTPrint3DGetTextWidth(float size, const char* text) {
    if (!text) return 0.0f;
    const bool large = size >= 0.0f;
    const float* widths = Print3DFontMetrics[large ? kLargeWidth : kSmallWidth];
    const float perUnit = large ? size * kPrint3DGlyphScale : kPrint3DGlyphScale;
    const float space = large ? size * kPrint3DLargeSpace : kPrint3DSmallSpace;
    float total = 0.0f;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p == ' ')
            total += space;
        else if (*p >= '0' && *p <= '9')
            total += perUnit * widths[kDigitZero];
        else
            total += perUnit * widths[*p];
    }
    return total;
}
