// Reduces a pixel format to a width, a shift and a loss per channel.
#include "texture/toolkit_algorithms.h"
#include "texture/toolkit_log.h"

namespace {

// Counts set bits wherever they stand, so a mask need not be contiguous.
int CountMaskBits(DWORD mask) {
    int bits = 0;
    for (int bit = 0; bit < 32; ++bit) bits += (mask >> bit) & 1u;
    return bits;
}

// Only written for a non-zero mask: a zero mask has no lowest bit, and the caller's value stays.
void WriteShift(DWORD mask, BYTE* shift) {
    if (mask == 0 || shift == nullptr) return;
    int bit = 0;
    while (((mask >> bit) & 1u) == 0) ++bit;
    *shift = static_cast<BYTE>(bit);
}

// A null output is skipped, which lets a caller ask for just some of the values, as
// DescribeTextureFormat does.
void Put(BYTE* out, int value) {
    if (out != nullptr) *out = static_cast<BYTE>(value);
}

}  // namespace

void GetPixelFormatInfo(const DDPIXELFORMAT* format, BYTE* redBits, BYTE* greenBits, BYTE* blueBits, BYTE* alphaBits,
                        BYTE* redShift, BYTE* greenShift, BYTE* blueShift, BYTE* alphaShift, BYTE* redLoss,
                        BYTE* greenLoss, BYTE* blueLoss, BYTE* alphaLoss) {
    if (format == nullptr) {
        ToolkitLog("GetPixelFormatInfo : PixelFormat pointer is NULL\n");
        return;
    }
    const int red = CountMaskBits(format->dwRBitMask);
    const int green = CountMaskBits(format->dwGBitMask);
    const int blue = CountMaskBits(format->dwBBitMask);
    // Loss is how many low bits an 8-bit value gives up: a red mask of 0xF800 has 5 bits, so loss
    // 3 and shift 11.
    Put(redLoss, 8 - red);
    Put(greenLoss, 8 - green);
    Put(blueLoss, 8 - blue);
    WriteShift(format->dwRBitMask, redShift);
    WriteShift(format->dwGBitMask, greenShift);
    WriteShift(format->dwBBitMask, blueShift);

    int alpha = 0;
    // The alpha mask counts only when the flag is set; otherwise width, loss and shift all become
    // 0, whatever the mask holds.
    if (format->dwFlags & DDPF_ALPHAPIXELS) {
        alpha = CountMaskBits(format->dwRGBAlphaBitMask);
        Put(alphaLoss, 8 - alpha);
        WriteShift(format->dwRGBAlphaBitMask, alphaShift);
    } else {
        Put(alphaLoss, 0);
        Put(alphaShift, 0);
    }
    Put(redBits, red);
    Put(greenBits, green);
    Put(blueBits, blue);
    Put(alphaBits, alpha);
}

int CountBits(DWORD value) {
    int count = 0;
    while (value != 0) {
        // Clears the lowest set bit, so the loop runs once per set bit: 12 becomes 8, then 0,
        // giving 2.
        value &= value - 1;
        ++count;
    }
    return count;
}
