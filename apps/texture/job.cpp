#include "apps/texture/job.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "apps/texture/dds.h"
#include "apps/texture/files.h"
#include "apps/texture/picture.h"
#include "apps/texture/png_io.h"
#include "platform/api/win32.h"
#include "texture/bitmap_file.h"
#include "texture/surface_writers.h"
#include "texture/texture_format.h"

namespace tool {

namespace {

std::string g_toolkitLog;

void Gather(const char* text, void*) { g_toolkitLog += text; }

bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

std::string PreviewPath(const std::string& output, std::size_t level) {
    const std::size_t dot = output.rfind('.');
    return output.substr(0, dot) + ".level" + std::to_string(level) + ".png";
}

bool WriteLevelPng(const std::string& path, const DDPIXELFORMAT& format, const Level& level,
                   const std::vector<PALETTEENTRY>& palette, std::uint64_t& bytes, std::string& error) {
    std::vector<std::uint8_t> rgba;
    if (!DecodeLevel(format, level, palette, rgba, error)) return false;
    const bool alpha = FormatHasAlpha(format);
    if (!WriteFileAtomically(
            path,
            [&](std::FILE* file, std::string& reason) {
                return WritePng(file, level.width, level.height, rgba.data(), alpha, reason);
            },
            error))
        return false;
    std::FILE* written = std::fopen(path.c_str(), "rb");
    if (written != nullptr) {
        std::fseek(written, 0, SEEK_END);
        bytes += static_cast<std::uint64_t>(std::ftell(written));
        std::fclose(written);
    }
    return true;
}

// Colour PSNR of level 0 against the picture it was made from; luminance formats against the
// picture's luminance; DXT2 and DXT4 with their colour weighted by alpha. Bump maps have none.
double Psnr(const Texture& texture, const BITMAP& reference, const BITMAP* alpha) {
    const DDPIXELFORMAT& f = texture.pixelFormat;
    if (f.dwFlags & DDPF_BUMPDUDV) return -1;
    std::vector<std::uint8_t> rgba;
    std::string error;
    if (!DecodeLevel(f, texture.levels.front(), texture.palette, rgba, error)) return -1;
    const bool luminance = (f.dwFlags & DDPF_LUMINANCE) != 0;
    const bool premultiplied =
        alpha != nullptr && (f.dwFlags & DDPF_FOURCC) && (f.dwFourCC == FOURCC_DXT2 || f.dwFourCC == FOURCC_DXT4);
    const int w = reference.bmWidth, h = reference.bmHeight;
    double sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const BYTE* p = ImagePixel(&reference, x, h - 1 - y);
            const std::uint8_t* q = &rgba[4 * (static_cast<std::size_t>(y) * w + x)];
            const double weight = premultiplied ? ImagePixel(alpha, x, h - 1 - y)[2] / 255.0 : 1.0;
            if (luminance) {
                const double l = std::floor(0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0] + 0.5);
                sum += 3 * (l - q[0]) * (l - q[0]);
            } else {
                for (int c = 0; c < 3; ++c) {
                    const double d = weight * (p[2 - c] - q[c]);
                    sum += d * d;
                }
            }
        }
    const double mse = sum / (3.0 * w * h);
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The process's toolkit, opened on the first job.
const Toolkit* OpenToolkit(std::string& error) {
    static std::unique_ptr<Toolkit> toolkit;
    static std::string failure;
    if (toolkit == nullptr && failure.empty()) {
        auto made = std::make_unique<Toolkit>();
        if (made->Open(failure))
            toolkit = std::move(made);
        else if (failure.empty())
            failure = "the stand-in could not be started";
    }
    error = failure;
    return toolkit.get();
}

bool DecodeDds(const Options& options, const std::vector<std::uint8_t>& bytes, JobResult& r) {
    DdsFile dds;
    if (!ParseDds(bytes, dds, r.error)) return false;
    const DDPIXELFORMAT& f = dds.header.pixelFormat;
    r.format = DescribePixelFormat(f);
    r.width = static_cast<int>(dds.header.width);
    r.height = static_cast<int>(dds.header.height);
    r.levels = static_cast<int>(dds.levels.size());
    if (!WriteLevelPng(r.output, f, dds.levels.front(), dds.palette, r.bytes, r.error)) return false;
    if (options.preview)
        for (std::size_t k = 0; k < dds.levels.size(); ++k)
            if (!WriteLevelPng(PreviewPath(r.output, k), f, dds.levels[k], dds.palette, r.bytes, r.error)) return false;
    return true;
}

// Refuses a picture larger than the toolkit's textures, or not a power of two where the format or the mipmap
// chain needs one.
bool SizeFits(const ConversionSettings& settings, int w, int h, std::string& error) {
    const OutputFormat& format = *settings.format;
    if (w > kMaxBitmapSide || h > kMaxBitmapSide) {
        error = std::to_string(w) + " x " + std::to_string(h) + " is larger than the toolkit's textures (at most " +
                std::to_string(kMaxBitmapSide) + " a side; see --resize)";
        return false;
    }
    if ((format.blocks || settings.mipmaps != Mipmaps::None) && !(IsPowerOfTwo(w) && IsPowerOfTwo(h))) {
        error = std::to_string(w) + " x " + std::to_string(h) + " is not a power of two on each side, as " +
                (format.blocks ? std::string(format.name) : std::string("a mipmap chain")) + " needs (see --resize)";
        return false;
    }
    return true;
}

// The translucency: a key colour, a second picture, or the picture's own alpha channel.
bool MakeTranslucency(const Options& options, Picture& picture, std::string& error) {
    const OutputFormat& format = *options.conversion.format;
    const int w = picture.Width(), h = picture.Height();
    if (!format.translucent) picture.DropAlpha();
    if (options.keyColour) {
        picture.DropAlpha();
        if (!TranslucencyFromKey(picture.colour, *options.keyColour, picture.alpha)) {
            error = "not enough memory for the key-colour alpha";
            return false;
        }
    } else if (!options.alphaPicture.empty()) {
        std::vector<std::uint8_t> maskBytes;
        Picture mask;
        std::string why;
        if (!ReadWholeFile(options.alphaPicture, maskBytes, why) || !DecodePicture(maskBytes, mask, why)) {
            error = "the alpha picture " + options.alphaPicture + ": " + why;
            return false;
        }
        picture.DropAlpha();
        if (!TranslucencyFrom(mask, w, h, picture.alpha, error)) return false;
    }
    // The toolkit leaves the alpha bits of an RGB format at 0 when it has no translucency, which a texture
    // file says is transparent: a picture without alpha is given alpha 255 there. (DXT blocks and the
    // luminance formats are written opaque already.)
    const DDPIXELFORMAT& pf = format.pixelFormat;
    if (!picture.HasAlpha() && (pf.dwFlags & DDPF_RGB) && (pf.dwFlags & DDPF_ALPHAPIXELS) && pf.dwRGBAlphaBitMask) {
        if (!MakeImage(w, h, picture.alpha)) {
            error = "not enough memory for the alpha";
            return false;
        }
        std::memset(picture.alpha.bmBits, 255,
                    static_cast<std::size_t>(picture.alpha.bmWidthBytes) * static_cast<std::size_t>(h));
    }
    return true;
}

// A copy of the picture as it came, for the PSNR (dithering and colour-bleeding removal change it).
bool CopyImage(const BITMAP& from, BITMAP& copy) {
    if (!MakeImage(from.bmWidth, from.bmHeight, copy)) return false;
    std::memcpy(copy.bmBits, from.bmBits,
                static_cast<std::size_t>(copy.bmWidthBytes) * static_cast<std::size_t>(from.bmHeight));
    return true;
}

// The DDS file and, with --preview, a PNG of every level.
bool WriteTexture(const Options& options, const Texture& texture, JobResult& r) {
    const std::vector<std::uint8_t> dds = DdsBytes(texture.pixelFormat, texture.levels, texture.palette);
    if (!WriteFileAtomically(
            r.output,
            [&](std::FILE* file, std::string& reason) {
                if (std::fwrite(dds.data(), 1, dds.size(), file) == dds.size()) return true;
                reason = std::strerror(errno);
                return false;
            },
            r.error))
        return false;
    r.bytes = dds.size();
    if (options.preview)
        for (std::size_t k = 0; k < texture.levels.size(); ++k)
            if (!WriteLevelPng(PreviewPath(r.output, k), texture.pixelFormat, texture.levels[k], texture.palette,
                               r.bytes, r.error))
                return false;
    return true;
}

bool ConvertFile(const Options& options, const std::vector<std::uint8_t>& bytes, JobResult& r) {
    const ConversionSettings& settings = options.conversion;
    Picture picture;
    if (!DecodePicture(bytes, picture, r.error)) return false;
    if (options.resizeWidth > 0 && !ResizePicture(picture, options.resizeWidth, options.resizeHeight, r.error))
        return false;
    r.width = picture.Width();
    r.height = picture.Height();
    r.format = settings.format->name;
    if (!SizeFits(settings, r.width, r.height, r.error)) return false;
    if (!MakeTranslucency(options, picture, r.error)) return false;
    const BITMAP* translucency = picture.HasAlpha() ? &picture.alpha : nullptr;

    BITMAP reference{};
    std::unique_ptr<BITMAP, void (*)(BITMAP*)> referenceOwner(&reference, FreeBitmapBits);
    if (options.psnr && !CopyImage(picture.colour, reference)) {
        r.error = "not enough memory for the PSNR";
        return false;
    }

    std::string error;
    const Toolkit* toolkit = OpenToolkit(error);
    if (toolkit == nullptr) {
        r.error = error;
        return false;
    }
    Texture texture;
    if (!ConvertPicture(*toolkit, picture.colour, translucency, picture.paletteCount ? picture.palette : nullptr,
                        picture.paletteCount, settings, texture, r.error, r.notes))
        return false;
    r.levels = static_cast<int>(texture.levels.size());
    if (!WriteTexture(options, texture, r)) return false;
    if (options.psnr) r.psnr = Psnr(texture, reference, translucency);
    return true;
}

}  // namespace

void CaptureToolkitMessages() {
    win32host::SetDebugOutputHook(&Gather, nullptr);
    win32host::SetDebugOutputEcho(false);
}

std::string OutputPathFor(const std::string& input, const std::string& folder) {
    std::vector<std::uint8_t> start;
    bool dds = false;
    if (std::FILE* f = std::fopen(input.c_str(), "rb")) {
        std::uint8_t magic[4] = {};
        dds = std::fread(magic, 1, 4, f) == 4 && IsDds(magic, 4);
        std::fclose(f);
    }
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + BaseName(input) + (dds ? ".png" : ".dds");
}

JobResult RunJob(const Options& options, const std::string& input, const std::string& output) {
    JobResult r;
    r.input = input;
    r.output = output;
    g_toolkitLog.clear();
    try {
        std::vector<std::uint8_t> bytes;
        if (ReadWholeFile(input, bytes, r.error))
            r.ok = IsDds(bytes.data(), bytes.size()) ? DecodeDds(options, bytes, r) : ConvertFile(options, bytes, r);
    } catch (const std::bad_alloc&) {
        r.ok = false;
        r.error = "not enough memory";
    }
    r.toolkitLog = std::move(g_toolkitLog);
    g_toolkitLog.clear();
    return r;
}

}  // namespace tool
