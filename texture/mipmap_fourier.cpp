// Mipmap levels made in the frequency domain: the mirrored picture is transformed once per channel,
// and each level is the spectrum cut to the frequencies the level holds, optionally low-pass filtered,
// transformed back at the level's size and written into the level's surface.
#include "texture/mipmap_fourier.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/api/interface_ptr.h"
#include "platform/api/surface_lock.h"
#include "texture/fft.h"
#include "texture/toolkit_algorithms.h"
#include "texture/toolkit_log.h"

namespace {

constexpr int kMaxSide = 2048;
constexpr int kMaxLevels = 11;  // log2(kMaxSide)
constexpr int kChannels = 4;    // red, green, blue, alpha

// One array and Nyquist column per channel; alpha only with a translucency image.
struct Spectra {
    float** data[kChannels] = {};
    float* nyquist[kChannels] = {};
};

void FreeSpectra(Spectra& spectra) {
    for (int c = 0; c < kChannels; ++c) {
        FreeFloatMatrix(spectra.data[c]);
        FreeFloatVector(spectra.nyquist[c]);
        spectra.data[c] = nullptr;
        spectra.nyquist[c] = nullptr;
    }
}

bool AllocSpectra(Spectra& spectra, int side, int channels) {
    for (int c = 0; c < channels; ++c) {
        spectra.data[c] = AllocFloatMatrix(side);
        spectra.nyquist[c] = AllocFloatVector(2 * side);
        if (spectra.data[c] == nullptr || spectra.nyquist[c] == nullptr) {
            FreeSpectra(spectra);
            return false;
        }
    }
    return true;
}

// Rows 1..B of the level take row frequencies 0..B-1, rows B+1..2B the frequencies -B..-1; columns
// 1..2B are the column frequencies 0..B-1. The Nyquist entries come from the same source rows.
void Crop(float** full, const float* fullNyquist, int fullSide, float** level, float* levelNyquist, int half) {
    const int side = 2 * half;
    for (int r = 1; r <= side; ++r) {
        const int source = r <= half ? r : r + fullSide - side;
        std::memcpy(&level[r][1], &full[source][1], sizeof(float) * side);
        levelNyquist[2 * r - 1] = fullNyquist[2 * source - 1];
        levelNyquist[2 * r] = fullNyquist[2 * source];
    }
}

BYTE ToByte(float value) {
    if (value < 0.0f) return 0;
    if (value > 255.0f) return 255;
    return static_cast<BYTE>(static_cast<int>(value + 0.5f));
}

// A channel value packed at its place: (value >> loss) << shift. A loss read as negative (a mask wider
// than 8 bits) widens the value instead of shifting by a huge count.
DWORD Pack(BYTE value, BYTE loss, BYTE shift) {
    const int signedLoss = static_cast<signed char>(loss);
    const DWORD placed = signedLoss >= 0 ? (signedLoss >= 8 ? 0u : static_cast<DWORD>(value) >> signedLoss)
                                         : static_cast<DWORD>(value) << (-signedLoss);
    return shift < 32 ? placed << shift : 0u;
}

struct ChannelLayout {
    BYTE bits[kChannels] = {};
    BYTE shift[kChannels] = {};
    BYTE loss[kChannels] = {};
};

// Writes the level's centre block (the picture at the level's size) into the locked surface.
void WriteLevel(const Spectra& level, int half, const ChannelLayout& layout, int key, float scale, BYTE* surface,
                LONG pitch, int width, int height) {
    // A translucency image on a format without alpha bits packs no alpha (it would land on blue's bits).
    const bool withAlpha = (key & 1) != 0 && layout.bits[3] > 0;
    const int bytes = key <= 9 ? 1 : key <= 17 ? 2 : 4;
    const int centre = half + half / 2;
    for (int i = 0; i < height; ++i) {
        BYTE* out = surface + static_cast<std::ptrdiff_t>(i) * pitch;
        for (int j = 0; j < width; ++j) {
            DWORD texel = 0;
            for (int c = 0; c < (withAlpha ? 4 : 3); ++c) {
                const BYTE value = ToByte(level.data[c][centre - i][centre - j] * scale);
                texel |= Pack(value, layout.loss[c], layout.shift[c]);
            }
            if (bytes == 1) {
                out[j] = static_cast<BYTE>(texel);
            } else if (bytes == 2) {
                const auto word = static_cast<WORD>(texel);
                std::memcpy(out + 2 * j, &word, 2);
            } else {
                std::memcpy(out + 4 * j, &texel, 4);
            }
        }
    }
}

bool KnownKey(int key) { return key == 8 || key == 9 || key == 16 || key == 17 || key == 32 || key == 33; }

// One channel (pixel byte `byte`) of the picture, mirrored into a 2N x 2N array: array row u is buffer
// row y(u), and columns 1..N/2 take pixels N/2..N-1, then N-1 down to 0, then 0..N/2-1.
void FillChannel(float** out, const BITMAP* picture, int byte) {
    const int n = picture->bmWidth;
    const int half = n / 2;
    const int side = 2 * n;
    const auto* bits = static_cast<const BYTE*>(picture->bmBits);
    for (int u = 1; u <= side; ++u) {
        const int y = u <= half ? half - u : u <= 3 * half ? u - half - 1 : 5 * n / 2 - u;
        const BYTE* channel = bits + static_cast<std::ptrdiff_t>(y) * picture->bmWidthBytes + byte;
        float* at = out[u] + 1;
        for (int x = half; x < n; ++x) *at++ = channel[3 * x];
        for (int x = n - 1; x >= 0; --x) *at++ = channel[3 * x];
        for (int x = 0; x < half; ++x) *at++ = channel[3 * x];
    }
}

}  // namespace

void FillFourierArrays(float** red, float** green, float** blue, float** alpha, const BITMAP* picture,
                       const BITMAP* translucency) {
    if (red == nullptr || green == nullptr || blue == nullptr || picture == nullptr || picture->bmBits == nullptr)
        return;
    FillChannel(red, picture, 2);
    FillChannel(green, picture, 1);
    FillChannel(blue, picture, 0);
    if (alpha != nullptr && translucency != nullptr && translucency->bmBits != nullptr)
        FillChannel(alpha, translucency, 2);
}

void ApplyLowPassFilter(float** data, float* nyquist, int size, float cutoff, int order) {
    if (!(cutoff > 0.0f) || data == nullptr || nyquist == nullptr) {
        ToolkitLog("ApplyLowPassFilter : Wrong parameters\n");
        return;
    }
    if (order < 2) return;
    if (order > 20) order = 20;
    const int k = order / 2;
    float power = 1.0f;
    for (int i = 0; i < order; ++i) power *= cutoff;
    const float c = 1.0f / power;
    auto gainAt = [&](float fx, float fy) {
        const float radius = fx * fx + fy * fy;
        float term = 1.0f;
        for (int i = 0; i < k; ++i) term *= radius;
        const float gain = 1.0f - c * term;
        return gain < 0.0f ? 0.0f : gain;
    };
    const float inverse = 1.0f / static_cast<float>(size);
    for (int r = 1; r <= size; ++r) {
        const float fy = (r <= size / 2 + 1 ? r - 1 : size - r + 1) * inverse;
        float gain = 1.0f;
        for (int m = 1; m <= size / 2; ++m) {
            gain = gainAt((m - 1) * inverse, fy);
            data[r][2 * m - 1] *= gain;
            data[r][2 * m] *= gain;
        }
        nyquist[2 * r - 1] *= gain;
        nyquist[2 * r] *= gain;
    }
}

namespace {

// The working array of one channel's transform and the spectra of every level: freed on every way out.
struct FourierWork {
    float** working = nullptr;
    float* workingNyquist = nullptr;
    Spectra parts[kMaxLevels + 1];

    FourierWork() = default;
    FourierWork(const FourierWork&) = delete;
    FourierWork& operator=(const FourierWork&) = delete;
    ~FourierWork() {
        FreeWorking();
        for (Spectra& part : parts) FreeSpectra(part);
    }
    void FreeWorking() {
        FreeFloatMatrix(working);
        FreeFloatVector(workingNyquist);
        working = nullptr;
        workingNyquist = nullptr;
    }
    bool Allocate(int n, int levels, int channels) {
        working = AllocFloatMatrix(2 * n);
        workingNyquist = AllocFloatVector(4 * n);
        bool allocated = working != nullptr && workingNyquist != nullptr;
        for (int level = 1; allocated && level <= levels; ++level)
            allocated = AllocSpectra(parts[level], 2 * (n >> level), channels);
        return allocated;
    }
};

// The texture's side when it can take Fourier levels from the picture (square, a power of 2, within the
// limit, covered by the picture and its translucency); 0 after the reason was logged.
int CheckedSide(IDirectDrawSurface7* texture, const BITMAP* picture, const BITMAP* translucency, DDSURFACEDESC2& desc) {
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    if (FAILED(texture->GetSurfaceDesc(&desc))) {
        ToolkitLog("CreateFourierMipmapLevels : GetSurfaceDesc() failed.\n");
        return 0;
    }
    if ((desc.dwFlags & DDSD_WIDTH) == 0 || (desc.dwFlags & DDSD_HEIGHT) == 0) {
        ToolkitLog("CreateFourierMipmapLevels : Texture size must be specified.\n");
        return 0;
    }
    if (desc.dwWidth != desc.dwHeight) {
        ToolkitLog("CreateFourierMipmapLevels : Mipmapping require SQUARE textures.\n");
        return 0;
    }
    if (desc.dwWidth > static_cast<DWORD>(kMaxSide)) {
        ToolkitLog("CreateFourierMipmapLevels : Texture size too large.\n");
        return 0;
    }
    const int n = static_cast<int>(desc.dwWidth);
    if (n == 1) {
        ToolkitLog("CreateFourierMipmapLevels : No mipmap level needed for a texture size of 1\n");
        return 0;
    }
    if (n == 0 || (n & (n - 1)) != 0) {
        ToolkitLog("CreateFourierMipmapLevels : Texture size is not a power of 2\n");
        return 0;
    }
    // The picture (and its translucency) must cover the texture: they are read at every texel.
    const bool withAlpha = translucency != nullptr && translucency->bmBits != nullptr;
    if (picture->bmWidth != n || picture->bmHeight != n || picture->bmWidthBytes < 3 * n ||
        (withAlpha &&
         (translucency->bmWidth != n || translucency->bmHeight != n || translucency->bmWidthBytes < 3 * n))) {
        ToolkitLog("CreateFourierMipmapLevels : Invalid parameters.\n");
        return 0;
    }
    return n;
}

// Each channel transformed in the working array, its spectrum cropped at once for every level. The
// levels' arrays together hold a third of the working array's values, so this needs far less memory
// than one working array per channel.
bool TransformChannels(FourierWork& work, const BITMAP* picture, const BITMAP* translucency, int channels, int n,
                       int levels) {
    static constexpr int kByte[kChannels] = {2, 1, 0, 2};  // red, green, blue, alpha (translucency's red)
    const int side = 2 * n;
    for (int c = 0; c < channels; ++c) {
        FillChannel(work.working, c == 3 ? translucency : picture, kByte[c]);
        if (!RealFFT2D(work.working, work.workingNyquist, side, side, 1)) return false;
        for (int level = 1; level <= levels; ++level)
            Crop(work.working, work.workingNyquist, side, work.parts[level].data[c], work.parts[level].nyquist[c],
                 n >> level);
    }
    return true;
}

struct LevelFormat {
    ChannelLayout layout;
    int key;  // bits per pixel, + 1 with alpha
    int channels;
    float scale;
    int order;
};

// Moves the level's samples onto the centres of the blocks they stand for. Transformed back as cropped, level
// pixel j would be the value at the base picture's pixel (2^level - 1) / 2 away from its block's centre, so
// every level would sit half a texel off the one above it. Sampling at an offset `shift` (base pixels, the
// same on both axes) is a phase factor e^(-2 pi i shift (ky + kx) / fullSide) on each coefficient. The
// frequency `half` (the level's Nyquist row and column) is then dropped: the mirrored picture's content
// there is a cosine whose zeros are exactly the registered sample points, and the real inverse would turn
// the one-sided coefficient the crop kept into a spurious term.
void RegisterAtBlockCentres(float** data, float* nyquist, int half, int fullSide, double shift) {
    const int side = 2 * half;
    std::vector<double> cosines(static_cast<std::size_t>(side)), sines(static_cast<std::size_t>(side));
    for (int k = -half + 1; k < half; ++k) {
        const std::size_t at = static_cast<std::size_t>(k + half);
        // shift k reduced to one period first, so that large shifts keep their precision.
        const double angle = -2.0 * 3.14159265358979323846 * std::fmod(shift * k, fullSide) / fullSide;
        cosines[at] = std::cos(angle);
        sines[at] = std::sin(angle);
    }
    for (int r = 1; r <= side; ++r) {
        if (r == half + 1) {  // row frequency -half
            std::memset(&data[r][1], 0, sizeof(float) * side);
            continue;
        }
        const int ky = r <= half ? r - 1 : r - 1 - side;
        for (int m = 0; m < half; ++m) {
            const std::size_t y = static_cast<std::size_t>(ky + half), x = static_cast<std::size_t>(m + half);
            // e^(i a) e^(i b) = cos(a + b) + i sin(a + b), from the two axes' factors.
            const double c = cosines[y] * cosines[x] - sines[y] * sines[x];
            const double s = sines[y] * cosines[x] + cosines[y] * sines[x];
            const double re = data[r][2 * m + 1], im = data[r][2 * m + 2];
            data[r][2 * m + 1] = static_cast<float>(re * c - im * s);
            data[r][2 * m + 2] = static_cast<float>(re * s + im * c);
        }
        nyquist[2 * r - 1] = nyquist[2 * r] = 0.0f;
    }
    nyquist[2 * half + 1] = nyquist[2 * half + 2] = 0.0f;
}

// Level `level`: its spectrum filtered and transformed back, then written into its surface (`surface`, a
// level of the texture). False after the reason was logged.
bool WriteFourierLevel(Spectra& part, int level, int n, const LevelFormat& f, IDirectDrawSurface7* surface) {
    const int half = n >> level;
    const int levelSide = 2 * half;
    // WriteLevel reads level pixel j at array index centre - 1 - j, which the crop puts at base column
    // 3n/2 - 1 - (centre - 1 - j) 2^level of the mirrored picture: `shift` takes it to the block's centre.
    const int centre = half + half / 2;
    const double blockCentre = ((1 << level) - 1) / 2.0;
    const double shift = 1.5 * n - 1 - blockCentre - static_cast<double>(centre - 1) * (1 << level);
    for (int c = 0; c < f.channels; ++c) RegisterAtBlockCentres(part.data[c], part.nyquist[c], half, 2 * n, shift);
    ToolkitLog(".");  // cropped
    if (f.order != 0)
        for (int c = 0; c < f.channels; ++c)
            ApplyLowPassFilter(part.data[c], part.nyquist[c], levelSide, 0.5f, f.order);
    ToolkitLog(".");
    for (int c = 0; c < f.channels; ++c) {
        if (!RealFFT2D(part.data[c], part.nyquist[c], levelSide, levelSide, -1)) {
            ToolkitLog("CreateFourierMipmapLevels : Not enough memory\n");
            return false;
        }
    }
    ToolkitLog(".");
    SurfaceLock lock(surface, 0);
    const DDSURFACEDESC2& locked = lock.Desc();
    if (!lock.Locked() || locked.lpSurface == nullptr) {
        ToolkitLog("CreateFourierMipmapLevels : Failed to lock texture surface\n");
        return false;
    }
    if (!KnownKey(f.key)) {
        lock.Unlock();
        ToolkitLog("CreateFourierMipmapLevels : Unknown pixel format\n");
        return false;
    }
    // Never past the surface the platform handed back.
    const int width =
        locked.dwWidth != 0 && locked.dwWidth < static_cast<DWORD>(half) ? static_cast<int>(locked.dwWidth) : half;
    const int height =
        locked.dwHeight != 0 && locked.dwHeight < static_cast<DWORD>(half) ? static_cast<int>(locked.dwHeight) : half;
    WriteLevel(part, half, f.layout, f.key, f.scale, static_cast<BYTE*>(locked.lpSurface), locked.lPitch, width,
               height);
    lock.Unlock();
    ToolkitLog(".");
    FreeSpectra(part);
    return true;
}

}  // namespace

int CreateFourierMipmapLevels(IDirectDraw7* directDraw, IDirect3DDevice7* device, const BITMAP* picture,
                              const BITMAP* translucency, IDirectDrawSurface7* texture, int order) {
    if (directDraw == nullptr || device == nullptr || picture == nullptr || texture == nullptr ||
        picture->bmBits == nullptr) {
        ToolkitLog("CreateFourierMipmapLevels : Invalid parameters.\n");
        return 0;
    }
    DDSURFACEDESC2 desc;
    const int n = CheckedSide(texture, picture, translucency, desc);
    if (n == 0) return 0;
    int levels = 0;
    while ((2 << levels) <= n) ++levels;

    const bool withAlpha = translucency != nullptr && translucency->bmBits != nullptr;
    LevelFormat f{};
    ChannelLayout& l = f.layout;
    GetPixelFormatInfo(&desc.ddpfPixelFormat, &l.bits[0], &l.bits[1], &l.bits[2], &l.bits[3], &l.shift[0], &l.shift[1],
                       &l.shift[2], &l.shift[3], &l.loss[0], &l.loss[1], &l.loss[2], &l.loss[3]);
    f.key = static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount) + (withAlpha ? 1 : 0);
    f.channels = withAlpha ? 4 : 3;
    f.scale = 1.0f / (static_cast<float>(2 * n) * static_cast<float>(2 * n) / 2.0f);
    f.order = order;

    FourierWork work;
    if (!work.Allocate(n, levels, f.channels)) {
        ToolkitLog("CreateFourierMipmapLevels : Not enough memory\n");
        return 0;
    }
    ToolkitLog("Generating mipmap level : 0");
    if (!TransformChannels(work, picture, translucency, f.channels, n, levels)) {
        ToolkitLog("CreateFourierMipmapLevels : Not enough memory\n");
        return 0;
    }
    work.FreeWorking();
    ToolkitLog(".");  // filled
    ToolkitLog(".");  // transformed

    // The level surfaces come with a reference each; the top level stays the caller's.
    InterfacePtr<IDirectDrawSurface7> current;
    for (int level = 1; level <= levels; ++level) {
        ToolkitLog("%d", level);
        DDSCAPS2 caps{};
        caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
        InterfacePtr<IDirectDrawSurface7> next;
        IDirectDrawSurface7* parent = current ? current.Get() : texture;
        if (FAILED(parent->GetAttachedSurface(&caps, next.Receive())) || !next) {
            ToolkitLog("CreateFourierMipmapLevels : Failed to get mipmap level %d.\n", level);
            return 0;
        }
        current = std::move(next);
        if (!WriteFourierLevel(work.parts[level], level, n, f, current.Get())) return 0;
    }
    ToolkitLog("\n");
    return 1;
}
