// Render targets that hold scale x scale samples a pixel (the machine's supersample setting): the box filter
// that resolves them to one pixel each, and the way back for pixels written through Lock.
#pragma once

#include "platform/api/ddraw.h"

namespace ddraw {

// Memory of samples: `scale` x `scale` samples for each pixel, rows of `pitch` bytes.
struct Samples {
    const BYTE* bits;
    LONG pitch;
    int scale;
};

// Writes the pixels of `rect` (in pixels, not samples) resolved into `out`, which points at the place of the
// rectangle's top left pixel in a picture whose rows are `outPitch` bytes apart. RGB formats of 16, 24
// and 32 bits average their samples per channel, rounded to nearest; any other format (depth) takes each
// pixel's first sample. Large rectangles are shared out on the process's threads.
void Resolve(const DDPIXELFORMAT& format, const Samples& from, const RECT& rect, BYTE* out, LONG outPitch);

// Puts the pixels of `rect` of `picture` (as Resolve writes it) back into their samples where a pixel differs
// from what its samples resolve to: every sample of such a pixel takes its value.
void SpreadChanged(const DDPIXELFORMAT& format, BYTE* samples, LONG samplePitch, int scale, const RECT& rect,
                   const BYTE* picture, LONG picturePitch);

}  // namespace ddraw
