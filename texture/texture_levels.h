// The read pipeline's writing of a texture: the class's writer for one level, and the box-filter chain
// of levels below the top.
#pragma once

#include "platform/api/ddraw.h"
#include "texture/texture_format.h"

// Everything a level's writer needs besides the surface.
struct LevelWriter {
    FormatClass formatClass;
    IDirectDraw7* directDraw;
    const PALETTEENTRY* palette;
    int colourCount;

    // The class's writer; 1 or 0 as the writer reports.
    int Write(IDirectDrawSurface7* surface, const BITMAP* colour, const BITMAP* alpha) const;
};

// Fills the mipmap levels below the (written) top level of `texture` with the 2 × 2 or 4 × 4 box filter: `levels`
// of them, or with 0 as many as the shorter side allows. The top level's images stay the caller's; besides them
// at most two levels of images exist at once. 1 on success, 0 on failure (logged).
int WriteBoxMipmaps(const LevelWriter& writer, MipmapMethod method, const BITMAP* colour, const BITMAP* alpha,
                    IDirectDrawSurface7* texture, int levels = 0);
