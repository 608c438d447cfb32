// One picture into a texture of the chosen format and mipmaps, made by the toolkit's own functions on a
// system-memory surface of the stand-in, then read back level by level.
#pragma once

#include <string>
#include <vector>

#include "apps/texture/formats.h"
#include "apps/texture/png_io.h"
#include "apps/texture/texels.h"
#include "platform/api/d3d.h"
#include "platform/api/interface_ptr.h"
#include "texture/texture_build.h"

namespace tool {

enum class Mipmaps { None, Box2, Box4, Fourier };

// The Fourier low-pass's order unless told otherwise: it rings less than a Lanczos-3 chain on an edge and
// keeps 94 % of the contrast at a quarter of a level's sampling rate, where 0 (the sharp cut-off) keeps all of
// it and rings the most (figures from bench/texture_tool/fourier_figures.py in the README).
constexpr int kDefaultFourierOrder = 4;

// How a picture's values are taken: as sRGB colour (mipmaps filtered in linear light), as linear values
// (filtered as stored), or as the file says (a PNG's sRGB or gAMA chunk), else sRGB for colour formats and
// linear for data formats (--srgb, --linear, neither).
enum class ColourSpaceChoice { Auto, Srgb, Linear };

struct ConversionSettings {
    const OutputFormat* format = nullptr;
    ColourSpaceChoice colourSpace = ColourSpaceChoice::Auto;
    bool normalMap = false;  // --normal-map: the picture holds normals; mipmaps renormalised
    Mipmaps mipmaps = Mipmaps::None;
    int fourierOrder = kDefaultFourierOrder;  // 0 (the sharp cut-off), 2, 4 ... 14
    int maxLevels = 0;                        // 0: the whole chain
    bool dither = false;
    bool removeBleeding = false;
};

struct Texture {
    DDPIXELFORMAT pixelFormat{};
    std::vector<Level> levels;
    std::vector<PALETTEENTRY> palette;  // P4: 16 entries, P8: 256
};

// The DirectDraw object and the (software) device the toolkit works with; made once per process.
class Toolkit {
public:
    // False with a reason when the stand-in gives no DirectDraw object or device.
    bool Open(std::string& error);
    IDirectDraw7* DirectDraw() const { return directDraw_.Get(); }
    IDirect3DDevice7* Device() const { return device_.Get(); }

private:
    InterfacePtr<IDirectDraw7> directDraw_;
    InterfacePtr<IDirectDrawSurface7> target_;
    InterfacePtr<IDirect3DDevice7> device_;  // released first: it holds the target
};

// The number of levels ConvertPicture makes of a `width` x `height` picture (powers of two when mipmapped): the
// whole chain runs until both sides are 1.
int ChainLevels(const ConversionSettings& settings, int width, int height);

// Whether a picture is taken as sRGB colour: the choice, else what the file says (`marked`), else the format's
// kind (colour formats sRGB, data formats and normal maps linear).
bool TakenAsSrgb(const ConversionSettings& settings, ColourSpace marked);

// Converts the pictures (the colour image, its translucency image or none, and its colour table, count 16 or 256,
// or none) by the toolkit's build steps (texture/texture_build.h), with the levels the toolkit does not make
// (linear light, normals, Fourier levels of formats its Fourier writer does not pack, BC4 and BC5) made here; the
// colour image is changed in place by dithering and colour-bleeding removal, and `srgb` is as TakenAsSrgb says.
// The mipmap method is as given except that Fourier mipmaps of a picture that is not square use the 2 x 2 box,
// as the toolkit does (`notes` says so). Sizes must be powers of two when mipmaps are asked for. False with a
// reason.
bool ConvertPicture(const Toolkit& toolkit, TexturePictures& pictures, const ConversionSettings& settings, bool srgb,
                    Texture& out, std::string& error, std::vector<std::string>& notes);

}  // namespace tool
