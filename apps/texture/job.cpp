#include "apps/texture/job.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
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

enum class Outcome { Written, Kept, Failed };

// Where a job's files go and how: replaced, or kept when something is at the name (--overwrite not given).
struct Destination {
    host::Existing existing;
    JobResult& result;

    // Writes one file; a kept one is listed in the result (it is no failure).
    Outcome Write(const std::string& path, const std::function<bool(std::FILE*, std::string&)>& write) {
        bool kept = false;
        if (WriteFileAtomically(path, write, existing, kept, result.error)) return Outcome::Written;
        if (!kept) return Outcome::Failed;
        result.kept.push_back(path);
        return Outcome::Kept;
    }
};

std::uint64_t FileSize(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

Outcome WriteLevelPng(Destination& to, const std::string& path, const DDPIXELFORMAT& format, const Level& level,
                      const std::vector<PALETTEENTRY>& palette) {
    std::vector<std::uint8_t> rgba;
    if (!DecodeLevel(format, level, palette, rgba, to.result.error)) return Outcome::Failed;
    const bool alpha = FormatHasAlpha(format);
    const Outcome outcome = to.Write(path, [&](std::FILE* file, std::string& reason) {
        return WritePng(file, level.width, level.height, rgba.data(), alpha, reason);
    });
    if (outcome == Outcome::Written) to.result.bytes += FileSize(path);
    return outcome;
}

// Every level's preview, by the names the plan gave them.
bool WritePreviews(Destination& to, const Job& job, const DDPIXELFORMAT& format, const std::vector<Level>& levels,
                   const std::vector<PALETTEENTRY>& palette) {
    if (levels.size() > job.previews.size()) {
        // The plan named the previews from the file's start, read before: the file changed since.
        to.result.error = "the file changed while the batch ran (it now has " + std::to_string(levels.size()) +
                          " levels, not " + std::to_string(job.previews.size()) + ")";
        return false;
    }
    for (std::size_t k = 0; k < levels.size(); ++k)
        if (WriteLevelPng(to, job.previews[k], format, levels[k], palette) == Outcome::Failed) return false;
    return true;
}

// PSNR of level 0 against the picture it was made from, in dB (99: nothing lost).
struct Fidelity {
    double colour = -1, alpha = -1;  // below 0: not measured
};

double PsnrOf(double squares, double count) {
    if (count <= 0) return -1;
    const double mse = squares / count;
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Colour counts where the picture is visible: each texel's error weighted by the input's alpha, so the colour of
// transparent texels, which nothing shows, counts for nothing; alpha is measured apart. Luminance formats against
// the picture's luminance, BC4 and BC5 on the channels they hold. Bump maps have none.
Fidelity Psnr(const Texture& texture, const BITMAP& reference, const BITMAP* alpha) {
    Fidelity f;
    const DDPIXELFORMAT& format = texture.pixelFormat;
    if (format.dwFlags & DDPF_BUMPDUDV) return f;
    std::vector<std::uint8_t> rgba;
    std::string error;
    if (!DecodeLevel(format, texture.levels.front(), texture.palette, rgba, error)) return f;
    const bool luminance = (format.dwFlags & DDPF_LUMINANCE) != 0;
    const int channels = ChannelBlockCount(format) != 0 ? ChannelBlockCount(format) : 3;
    const bool alphaKept = alpha != nullptr && FormatHasAlpha(format);
    const int w = reference.bmWidth, h = reference.bmHeight;
    double colourSquares = 0, weights = 0, alphaSquares = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const BYTE* p = ImagePixel(&reference, x, h - 1 - y);
            const std::uint8_t* q = &rgba[4 * (static_cast<std::size_t>(y) * w + x)];
            const int a = alpha != nullptr ? ImagePixel(alpha, x, h - 1 - y)[2] : 255;
            const double weight = a / 255.0;
            double squares = 0;
            if (luminance) {
                const double l = std::floor(0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0] + 0.5);
                squares = channels * (l - q[0]) * (l - q[0]);
            } else {
                for (int c = 0; c < channels; ++c) squares += (p[2 - c] - q[c]) * (p[2 - c] - q[c]);
            }
            colourSquares += weight * squares;
            weights += weight * channels;
            if (alphaKept) alphaSquares += (a - q[3]) * (a - q[3]);
        }
    f.colour = PsnrOf(colourSquares, weights);
    if (alphaKept) f.alpha = PsnrOf(alphaSquares, static_cast<double>(w) * h);
    return f;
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

bool DecodeDds(const Options& options, const Job& job, Destination& to, const std::vector<std::uint8_t>& bytes) {
    JobResult& r = to.result;
    DdsFile dds;
    if (!ParseDds(bytes, dds, r.error)) return false;
    const DDPIXELFORMAT& f = dds.header.pixelFormat;
    r.format = DescribePixelFormat(f);
    r.width = static_cast<int>(dds.header.width);
    r.height = static_cast<int>(dds.header.height);
    r.levels = static_cast<int>(dds.levels.size());
    const Outcome outcome = WriteLevelPng(to, job.output, f, dds.levels.front(), dds.palette);
    if (outcome == Outcome::Failed) return false;
    r.written = outcome == Outcome::Written;
    return !options.preview || WritePreviews(to, job, f, dds.levels, dds.palette);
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
bool MakeTranslucency(const Options& options, Picture& picture, std::string& error, std::vector<std::string>& notes) {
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
        if (!TranslucencyFrom(mask, w, h, picture.alpha, error, notes)) return false;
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

// The picture's images and colour table, for the toolkit's build steps.
TexturePictures TakePictures(Picture& picture) {
    TexturePictures pictures;
    pictures.hasAlpha = picture.HasAlpha();
    pictures.colour.image = picture.colour;
    pictures.alpha.image = picture.alpha;
    picture.colour.bmBits = picture.alpha.bmBits = nullptr;
    std::memcpy(pictures.palette, picture.palette, sizeof pictures.palette);
    pictures.colourCount = picture.paletteCount;
    return pictures;
}

// A copy of the picture as it came, for the PSNR (dithering and colour-bleeding removal change it).
bool CopyImage(const BITMAP& from, BITMAP& copy) {
    if (!MakeImage(from.bmWidth, from.bmHeight, copy)) return false;
    std::memcpy(copy.bmBits, from.bmBits,
                static_cast<std::size_t>(copy.bmWidthBytes) * static_cast<std::size_t>(from.bmHeight));
    return true;
}

// The DDS file and, with --preview, a PNG of every level.
bool WriteTexture(const Options& options, const Job& job, Destination& to, const Texture& texture, bool srgb) {
    const std::vector<std::uint8_t> dds =
        DdsBytes(texture.pixelFormat, texture.levels, texture.palette, DdsLayout{options.dx10, srgb});
    const Outcome outcome = to.Write(job.output, [&](std::FILE* file, std::string& reason) {
        if (std::fwrite(dds.data(), 1, dds.size(), file) == dds.size()) return true;
        reason = std::strerror(errno);
        return false;
    });
    if (outcome == Outcome::Failed) return false;
    if (outcome == Outcome::Written) {
        to.result.written = true;
        to.result.bytes = dds.size();
    }
    return !options.preview || WritePreviews(to, job, texture.pixelFormat, texture.levels, texture.palette);
}

bool ConvertFile(const Options& options, const Job& job, Destination& to, const std::vector<std::uint8_t>& bytes) {
    JobResult& r = to.result;
    const ConversionSettings& settings = options.conversion;
    // The size the header gives is judged before anything is decoded: a small file can hold a picture far
    // larger than any texture, which would cost its whole size in memory and time before being refused.
    int storedWidth = 0, storedHeight = 0;
    if (options.resizeWidth == 0 && PictureSizeOf(bytes.data(), bytes.size(), storedWidth, storedHeight) &&
        !SizeFits(settings, storedWidth, storedHeight, r.error))
        return false;
    Picture picture;
    if (!DecodePicture(bytes, picture, r.error)) return false;
    const bool srgb = TakenAsSrgb(settings, picture.marked);
    if (options.resizeWidth > 0 && !ResizePicture(picture, options.resizeWidth, options.resizeHeight, srgb, r.error))
        return false;
    r.width = picture.Width();
    r.height = picture.Height();
    r.format = settings.format->name;
    if (!SizeFits(settings, r.width, r.height, r.error)) return false;
    if (!MakeTranslucency(options, picture, r.error, r.notes)) return false;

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
    TexturePictures pictures = TakePictures(picture);
    if (!ConvertPicture(*toolkit, pictures, settings, srgb, texture, r.error, r.notes)) return false;
    r.levels = static_cast<int>(texture.levels.size());
    if (!WriteTexture(options, job, to, texture, srgb)) return false;
    if (options.psnr) {
        const Fidelity f = Psnr(texture, reference, pictures.Alpha());
        r.psnr = f.colour;
        r.psnrAlpha = f.alpha;
    }
    return true;
}

}  // namespace

void CaptureToolkitMessages() {
    win32host::SetDebugOutputHook(&Gather, nullptr);
    win32host::SetDebugOutputEcho(false);
}

JobResult Failed(const Job& job, const std::string& error) {
    JobResult r;
    r.input = job.input;
    r.output = job.output;
    r.error = error;
    return r;
}

JobResult NotRun(const Job& job) {
    JobResult r = Failed(job, job.refusal);
    r.ok = job.refusal.empty();
    if (r.ok) r.kept = job.Outputs();  // every output is already there
    return r;
}

JobResult RunJob(const Options& options, const Job& job) {
    if (!job.refusal.empty() || job.allKept) return NotRun(job);
    JobResult r;
    r.input = job.input;
    r.output = job.output;
    g_toolkitLog.clear();
    Destination to{options.overwrite ? host::Existing::Replace : host::Existing::Keep, r};
    try {
        std::vector<std::uint8_t> bytes;
        if (!ReadWholeFile(job.input, bytes, r.error))
            r.ok = false;
        else if (IsDds(bytes.data(), bytes.size()) != job.decode)
            r.error = "the file changed while the batch ran (it is " + std::string(job.decode ? "no longer" : "now") +
                      " a DDS file)";
        else
            r.ok = job.decode ? DecodeDds(options, job, to, bytes) : ConvertFile(options, job, to, bytes);
    } catch (const std::bad_alloc&) {
        r.ok = false;
        r.error = "not enough memory";
    }
    r.toolkitLog = std::move(g_toolkitLog);
    g_toolkitLog.clear();
    return r;
}

}  // namespace tool
