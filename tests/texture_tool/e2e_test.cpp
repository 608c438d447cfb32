// The converter end to end: the eight scene pictures into every format with every mipmap method, each
// file read back through our reader with the header, levels and sizes it must have, and its levels
// compared byte for byte with what the toolkit's own read pipeline writes into a surface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "apps/texture/conversion.h"
#include "apps/texture/dds.h"
#include "apps/texture/files.h"
#include "apps/texture/formats.h"
#include "apps/texture/texels.h"
#include "platform/api/bmp_decoder.h"
#include "platform/api/dxt_codec.h"
#include "tests/texture_tool/tool_runner.h"
#include "texture/texture_format.h"
#include "texture/texture_toolkit.h"

namespace {

using tooltest::RunTool;

const char* const kPictures[] = {"BMP_TIRE",    "BMP_TIREBUMP", "BMP_GROUND", "BMP_GROUNDBUMP",
                                 "BMP_REFLECT", "BMP_LOGO",     "BMP_ENVMAP", "BMP_ENVMAP2"};

std::string Picture(const char* name) { return std::string(TORLITH_RESOURCES_DIR) + "/" + name + ".bmp"; }

struct Method {
    const char* name;
    DWORD options;  // the toolkit's option word for the same method
};
// The toolkit's Fourier method with the converter's default low-pass order (order / 2 in bits 4 to 6).
constexpr DWORD kFourier = D3DTTEXTURE_MIPMAP_FOURIER | static_cast<DWORD>(tool::kDefaultFourierOrder / 2) << 4;
const Method kMethods[] = {
    {"none", 0}, {"box2", D3DTTEXTURE_MIPMAP_2X2}, {"box4", D3DTTEXTURE_MIPMAP_4X4}, {"fourier", kFourier}};

// The toolkit's levels for a picture: D3DTTextureReadBMP into a system-memory surface of the stand-in.
class Reference {
public:
    Reference() {
        win32host::SetDebugOutputEcho(false);
        std::string error;
        opened_ = toolkit_.Open(error);
    }
    bool Opened() const { return opened_; }

    // Packed levels (as the DDS file holds them), or none when the toolkit refused.
    // X8L8V8U8 is made from the toolkit's three-byte bump texels with a fourth byte of 0.
    std::vector<tool::Level> Levels(const std::string& file, const tool::OutputFormat& format, DWORD options, int width,
                                    int height, D3DTTranslucency translucency = nullptr,
                                    std::vector<PALETTEENTRY>* palette = nullptr) {
        DDPIXELFORMAT pixelFormat = format.pixelFormat;
        const bool padded = (pixelFormat.dwFlags & DDPF_BUMPLUMINANCE) && pixelFormat.dwRGBBitCount == 32;
        if (padded) pixelFormat.dwRGBBitCount = 24;
        IDirectDrawSurface7* texture = nullptr;
        std::vector<tool::Level> levels;
        if (!D3DTTextureReadBMP(toolkit_.DirectDraw(), toolkit_.Device(), file.c_str(), translucency, width, height,
                                options, &pixelFormat, &texture))
            return levels;
        IDirectDrawPalette* attached = nullptr;
        if (palette != nullptr && SUCCEEDED(texture->GetPalette(&attached)) && attached != nullptr) {
            const DWORD entries = (pixelFormat.dwFlags & DDPF_PALETTEINDEXED4) ? 16 : 256;
            palette->assign(entries, PALETTEENTRY{});
            EXPECT_EQ(attached->GetEntries(0, 0, entries, palette->data()), DD_OK);
            attached->Release();
        }
        IDirectDrawSurface7* level = texture;
        level->AddRef();
        while (level != nullptr) {
            DDSURFACEDESC2 d{};
            d.dwSize = sizeof d;
            if (FAILED(level->Lock(nullptr, &d, 0, nullptr))) break;
            tool::Level out;
            out.width = static_cast<int>(d.dwWidth);
            out.height = static_cast<int>(d.dwHeight);
            const std::size_t row = tool::PackedRowBytes(pixelFormat, d.dwWidth);
            for (std::size_t y = 0; y < tool::PackedRows(pixelFormat, d.dwHeight); ++y) {
                const BYTE* p = static_cast<const BYTE*>(d.lpSurface) + y * static_cast<std::size_t>(d.lPitch);
                for (std::size_t i = 0; padded && i < row; i += 3)
                    out.bytes.insert(out.bytes.end(), {p[i], p[i + 1], p[i + 2], 0});
                if (!padded) out.bytes.insert(out.bytes.end(), p, p + row);
            }
            level->Unlock(nullptr);
            levels.push_back(std::move(out));
            DDSCAPS2 caps{DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, 0};
            IDirectDrawSurface7* next = nullptr;
            if (FAILED(level->GetAttachedSurface(&caps, &next))) next = nullptr;
            level->Release();
            level = next;
        }
        texture->Release();
        return levels;
    }

private:
    tool::Toolkit toolkit_;
    bool opened_ = false;
};

Reference& TheReference() {
    static Reference reference;
    return reference;
}

tool::DdsFile ReadDds(const std::string& path) {
    tool::DdsFile dds;
    std::string error;
    EXPECT_TRUE(tool::ParseDds(tooltest::ReadFile(path), dds, error)) << path << ": " << error;
    return dds;
}

// Header, pixel-format block, level count and level sizes as the format and size call for.
void CheckHeader(const tool::DdsFile& dds, const tool::OutputFormat& format, int width, int height, int levels) {
    const tool::DdsHeader& h = dds.header;
    EXPECT_EQ(h.width, static_cast<std::uint32_t>(width));
    EXPECT_EQ(h.height, static_cast<std::uint32_t>(height));
    EXPECT_EQ(dds.levels.size(), static_cast<std::size_t>(levels));
    EXPECT_EQ(h.mipmapCount, static_cast<std::uint32_t>(levels));
    const std::uint32_t required = tool::kDdsdCaps | tool::kDdsdWidth | tool::kDdsdHeight | tool::kDdsdPixelFormat;
    EXPECT_EQ(h.flags & required, required);
    EXPECT_EQ((h.flags & tool::kDdsdMipmapCount) != 0, levels > 1);
    EXPECT_EQ((h.flags & tool::kDdsdLinearSize) != 0, format.blocks);
    EXPECT_EQ(h.pitchOrLinearSize,
              format.blocks ? dds.levels.front().bytes.size() : tool::PackedRowBytes(format.pixelFormat, width));
    const std::uint32_t caps = tool::kDdsCapsTexture | (levels > 1 ? tool::kDdsCapsComplex | tool::kDdsCapsMipmap : 0);
    EXPECT_EQ(h.caps, caps);
    EXPECT_EQ(tool::FormatOfPixelFormat(h.pixelFormat), &format);
    const DDPIXELFORMAT& p = h.pixelFormat;
    EXPECT_EQ(p.dwFlags, format.pixelFormat.dwFlags);
    if (!(p.dwFlags & DDPF_FOURCC)) {
        EXPECT_EQ(p.dwRGBBitCount, format.pixelFormat.dwRGBBitCount);
        EXPECT_EQ(p.dwRBitMask, format.pixelFormat.dwRBitMask);
        EXPECT_EQ(p.dwGBitMask, format.pixelFormat.dwGBitMask);
        EXPECT_EQ(p.dwBBitMask, format.pixelFormat.dwBBitMask);
        EXPECT_EQ(p.dwRGBAlphaBitMask, format.pixelFormat.dwRGBAlphaBitMask);
    }
    const bool palettised = (p.dwFlags & (DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)) != 0;
    EXPECT_EQ(dds.palette.size(), !palettised ? 0u : (p.dwFlags & DDPF_PALETTEINDEXED4) ? 16u : 256u);
    for (std::size_t k = 0; k < dds.levels.size(); ++k) {
        const int w = std::max(1, width >> k), hh = std::max(1, height >> k);
        EXPECT_EQ(dds.levels[k].width, w) << "level " << k;
        EXPECT_EQ(dds.levels[k].height, hh) << "level " << k;
    }
}

void ExpectSameLevels(const std::vector<tool::Level>& ours, const std::vector<tool::Level>& toolkit, std::size_t count,
                      const std::string& what) {
    ASSERT_GE(toolkit.size(), count) << what;
    ASSERT_GE(ours.size(), count) << what;
    for (std::size_t k = 0; k < count; ++k)
        EXPECT_TRUE(ours[k].bytes == toolkit[k].bytes) << what << ", level " << k << " differs from the toolkit's";
}

double LevelPsnr(const tool::DdsFile& a, const tool::DdsFile& b, std::size_t k) {
    std::vector<std::uint8_t> x, y;
    std::string error;
    if (!tool::DecodeLevel(a.header.pixelFormat, a.levels[k], a.palette, x, error) ||
        !tool::DecodeLevel(b.header.pixelFormat, b.levels[k], b.palette, y, error) || x.size() != y.size())
        return 0;
    double sum = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (i % 4 != 3) sum += (x[i] - y[i]) * (x[i] - y[i]);
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (sum / (x.size() * 3 / 4)));
}

class ToolEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(TheReference().Opened()); }
};

// The picture BmpFile draws: a scene picture at 64 x 64, each pixel the nearest of the scene picture's.
const win32host::DecodedBitmap* g_scene = nullptr;
std::uint32_t ScenePixel(int x, int y) {
    const int sx = x * g_scene->width / 64, sy = y * g_scene->height / 64;
    const std::uint8_t* p =
        &g_scene->rows[static_cast<std::size_t>(g_scene->height - 1 - sy) * g_scene->stride + 3 * sx];
    return static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
}

// The eight pictures at 64 x 64, as BMP files in `folder`.
std::vector<std::string> SmallPictures(const std::string& folder) {
    std::vector<std::string> paths;
    for (const char* p : kPictures) {
        const std::vector<std::uint8_t> bytes = tooltest::ReadFile(Picture(p));
        win32host::DecodedBitmap bmp;
        std::string error;
        EXPECT_TRUE(win32host::DecodeBmp(bytes.data(), bytes.size(), bmp, error)) << p << ": " << error;
        EXPECT_EQ(bmp.bitsPerPixel, 24) << p;
        g_scene = &bmp;
        paths.push_back(folder + "/" + p + ".bmp");
        tooltest::WriteFile(paths.back(), tooltest::BmpFile(64, 64, ScenePixel));
    }
    return paths;
}

// Every format with every method, on the eight pictures at 64 x 64 so the table stays quick. The levels are
// filtered as stored (--linear), as the toolkit filters them.
TEST_F(ToolEndToEnd, EveryFormatWithEveryMethodMatchesTheToolkit) {
    const std::string folder = tooltest::FreshFolder("table");
    const std::string white = folder + "/white.bmp";
    tooltest::WriteFile(white, tooltest::BmpFile(64, 64, [](int, int) -> std::uint32_t { return 0xFFFFFF; }));
    const std::vector<std::string> pictures = SmallPictures(folder);
    for (const Method& method : kMethods)
        for (const tool::OutputFormat& format : tool::OutputFormats()) {
            if (tool::ChannelBlockCount(format.pixelFormat) != 0) continue;  // no toolkit writer to compare with
            const std::string out = folder + "/" + method.name + "_" + format.name;
            std::vector<std::string> args = {"--format", format.name, "--mipmaps", method.name, "--linear", "--dxt",
                                             "careful",  "-j",        "1",         "-o",        out};
            args.insert(args.end(), pictures.begin(), pictures.end());
            const tooltest::Run run = RunTool(args);
            ASSERT_EQ(run.status, 0) << format.name << " " << method.name << "\n" << run.err;
            const FormatClass formatClass = ClassifyPixelFormat(format.pixelFormat).resolved;
            // The toolkit's own Fourier writer packs RGB formats only; it takes the 2 x 2 box for the others,
            // where the converter makes Fourier levels in 32 bits and writes them with the format's writer.
            const bool sameMethod = method.options != kFourier || formatClass == FormatClass::RGBA;
            const int levels = method.options == 0 ? 1 : 7;
            // An opaque picture gets alpha 255 in the RGB formats with alpha, as from a white translucency picture.
            const DDPIXELFORMAT& pf = format.pixelFormat;
            const bool opaque = (pf.dwFlags & DDPF_RGB) && (pf.dwFlags & DDPF_ALPHAPIXELS);
            for (const std::string& p : pictures) {
                SCOPED_TRACE(p + " " + format.name + " " + method.name);
                const tool::DdsFile dds = ReadDds(out + "/" + tool::BaseName(p) + ".dds");
                CheckHeader(dds, format, 64, 64, levels);
                const auto toolkit = TheReference().Levels(p, format, method.options | D3DTTEXTURE_KEEP_COLOUR_BLEEDING,
                                                           0, 0, opaque ? white.c_str() : nullptr);
                ExpectSameLevels(dds.levels, toolkit, sameMethod ? levels : 1, "the converter's file");
            }
        }
}

// Where the toolkit has no Fourier writer the converter's Fourier levels are still Fourier levels: close
// to the 32-bit ones, and not the box filter's. A zone plate tells the two apart at every level (on a smooth
// picture registered Fourier and box levels differ by less than DXT's own loss): its rings above a level's
// sampling rate are removed by the Fourier filter and folded into ghost rings by the box.
TEST_F(ToolEndToEnd, FourierLevelsOfOtherFormatsFollowThe32BitOnes) {
    const std::string folder = tooltest::FreshFolder("fourier");
    const std::string plate = folder + "/plate.bmp";
    tooltest::WriteFile(plate, tooltest::BmpFile(256, 256, [](int x, int y) -> std::uint32_t {
                            const double r2 = (x - 128.0) * (x - 128.0) + (y - 128.0) * (y - 128.0);
                            return 0x010101u * static_cast<std::uint32_t>(std::lround(
                                                   127.5 + 127.5 * std::cos(3.14159265358979 * r2 / 512.0)));
                        }));
    for (const char* name : {"8888", "DXT1", "DXT5", "YUY2", "box2:DXT1"}) {
        const std::string n = name;
        const bool box = n.starts_with("box2:");
        const std::string format = box ? n.substr(5) : n;
        const tooltest::Run run = RunTool({"-f", format, "-m", box ? "box2" : "fourier", "--linear", "--dxt", "careful",
                                           "-o", folder + "/" + name, plate});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    const tool::DdsFile rgba = ReadDds(folder + "/8888/plate.dds");
    const tool::DdsFile box = ReadDds(folder + "/box2:DXT1/plate.dds");
    for (const char* name : {"DXT1", "DXT5", "YUY2"}) {
        const tool::DdsFile dds = ReadDds(folder + "/" + name + "/plate.dds");
        for (std::size_t k : {2u, 3u}) {
            const double toFourier = LevelPsnr(dds, rgba, k), toBox = LevelPsnr(dds, box, k);
            EXPECT_GT(toFourier, 25.0) << name << " level " << k;
            EXPECT_GT(toFourier, toBox + 5.0) << name << " level " << k;
        }
    }
}

// Fourier levels registered at block centres, whatever the low-pass order: on a picture of a blob of known
// centre, the centroid of every level (each texel at the centre of the block of base pixels it covers) is the
// blob's. Sampled at each block's first pixel instead, level k sat (2^k - 1) / 2 base pixels towards the top
// left (0.5, 1.5, 3.5, 7.5 at levels 1 to 4); the box chain, for reference, stays within a few hundredths.
TEST_F(ToolEndToEnd, FourierLevelsAreRegisteredAtBlockCentres) {
    const std::string folder = tooltest::FreshFolder("registration");
    const std::string blob = folder + "/blob.bmp";
    static constexpr double kX = 101.3, kY = 140.6, kSigma = 14.0, kBackground = 30.0;
    tooltest::WriteFile(blob, tooltest::BmpFile(256, 256, [](int x, int y) -> std::uint32_t {
                            const double r2 = (x - kX) * (x - kX) + (y - kY) * (y - kY);
                            const double v = kBackground + 200.0 * std::exp(-r2 / (2 * kSigma * kSigma));
                            return 0x010101u * static_cast<std::uint32_t>(std::lround(v));
                        }));
    for (const char* order : {"0", "4", "box2"}) {
        SCOPED_TRACE(order);
        const bool box = std::string(order) == "box2";
        const std::string out = folder + "/" + order;
        std::vector<std::string> args = {"-f", "8888", "--linear", "-o", out, "-m", box ? "box2" : "fourier"};
        if (!box) args.insert(args.end(), {"--fourier-order", order});
        args.push_back(blob);
        const tooltest::Run run = RunTool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const tool::DdsFile dds = ReadDds(out + "/blob.dds");
        ASSERT_EQ(dds.levels.size(), 9u);
        for (std::size_t k = 1; k <= 4; ++k) {
            const tool::Level& level = dds.levels[k];
            const double block = 1 << k;
            double total = 0, sx = 0, sy = 0;
            for (int y = 0; y < level.height; ++y)
                for (int x = 0; x < level.width; ++x) {
                    const double w = level.bytes[4 * (static_cast<std::size_t>(y) * level.width + x) + 2] - kBackground;
                    total += w;
                    sx += w * ((x + 0.5) * block - 0.5);
                    sy += w * ((y + 0.5) * block - 0.5);
                }
            EXPECT_NEAR(sx / total, kX, 0.1) << "level " << k;
            EXPECT_NEAR(sy / total, kY, 0.1) << "level " << k;
        }
    }
}

// The pictures at their own sizes, as a batch in the fast DXT mode (asked for) and one picture in the careful
// mode (the default; the toolkit compresses the same way when the process asks it to), and a whole Fourier
// chain.
TEST_F(ToolEndToEnd, FullSizePicturesMatchTheToolkitInBothDxtModes) {
    const std::string folder = tooltest::FreshFolder("full");
    const tool::OutputFormat& dxt1 = *tool::FindOutputFormat("DXT1");
    std::vector<std::string> args = {"-f", "DXT1", "-m", "fourier", "--dxt", "fast", "-o", folder + "/fast"};
    for (const char* p : kPictures) args.push_back(Picture(p));
    const tooltest::Run batch = RunTool(args);
    ASSERT_EQ(batch.status, 0) << batch.err;
    EXPECT_NE(batch.out.find("DXT fast"), std::string::npos) << batch.out;
    const tooltest::Run one = RunTool({"-f", "DXT1", "-m", "fourier", "-o", folder + "/careful", Picture("BMP_LOGO")});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.out.find("DXT careful"), std::string::npos) << one.out;

    // The toolkit makes DXT mipmaps with the box filter, so level 0 is what compares.
    ddraw::SetDXTCompression(ddraw::DXTMode::Fast);
    for (const char* p : kPictures) {
        const tool::DdsFile dds = ReadDds(folder + "/fast/" + p + ".dds");
        const int side = static_cast<int>(dds.header.width);
        int levels = 1;
        for (int s = side; s > 1; s >>= 1) ++levels;
        CheckHeader(dds, dxt1, side, side, levels);
        const auto toolkit = TheReference().Levels(Picture(p), dxt1, D3DTTEXTURE_KEEP_COLOUR_BLEEDING, 0, 0);
        ExpectSameLevels(dds.levels, toolkit, 1, std::string(p) + " (fast)");
    }
    ddraw::SetDXTCompression(ddraw::DXTMode::Careful);
    const tool::DdsFile careful = ReadDds(folder + "/careful/BMP_LOGO.dds");
    ExpectSameLevels(careful.levels,
                     TheReference().Levels(Picture("BMP_LOGO"), dxt1, D3DTTEXTURE_KEEP_COLOUR_BLEEDING, 0, 0), 1,
                     "BMP_LOGO (careful)");
    // A whole Fourier chain at full size, in a format whose levels the toolkit's Fourier writer packs.
    const tool::OutputFormat& rgb565 = *tool::FindOutputFormat("565");
    const tooltest::Run rgb =
        RunTool({"-f", "565", "-m", "fourier", "--linear", "-o", folder + "/565", Picture("BMP_REFLECT")});
    ASSERT_EQ(rgb.status, 0) << rgb.err;
    const tool::DdsFile fourier = ReadDds(folder + "/565/BMP_REFLECT.dds");
    CheckHeader(fourier, rgb565, 256, 256, 9);
    ExpectSameLevels(
        fourier.levels,
        TheReference().Levels(Picture("BMP_REFLECT"), rgb565, kFourier | D3DTTEXTURE_KEEP_COLOUR_BLEEDING, 0, 0), 9,
        "BMP_REFLECT (565, Fourier)");
}

// The options that change the picture do what the toolkit's option word does.
TEST_F(ToolEndToEnd, OptionsMatchTheToolkitsOptionWord) {
    const std::string folder = tooltest::FreshFolder("options");
    // A picture with a magenta key and hard edges, and an 8-bit paletted one.
    tooltest::WriteFile(folder + "/keyed.bmp", tooltest::BmpFile(32, 32, [](int x, int y) -> std::uint32_t {
                            return (x / 8 + y / 8) % 3 == 0 ? 0xFF00FF : 0x102030u * ((x + y) % 7) + 0x0F0F0Fu;
                        }));
    tooltest::WriteFile(folder + "/mask.bmp", tooltest::BmpFile(32, 32, [](int x, int y) -> std::uint32_t {
                            return 0x010101u * static_cast<std::uint32_t>((x * 8 + y) & 0xFF);
                        }));
    std::vector<std::uint32_t> table;
    for (std::uint32_t i = 0; i < 256; ++i) table.push_back((i * 0x010307u) & 0xFFFFFF);
    tooltest::WriteFile(
        folder + "/paletted.bmp",
        tooltest::BmpFile(
            32, 32, [](int x, int y) -> std::uint32_t { return static_cast<std::uint32_t>((x * 3 + y * 5) & 0xFF); },
            table));
    const std::string keyed = folder + "/keyed.bmp", mask = folder + "/mask.bmp", paletted = folder + "/paletted.bmp";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string input;
        const char* format;
        DWORD options;
        D3DTTranslucency translucency;
    };
    const Case cases[] = {
        {"key colour",
         {"--alpha", "#FF00FF"},
         keyed,
         "1555",
         D3DTTEXTURE_KEY_COLOUR | D3DTTEXTURE_KEEP_COLOUR_BLEEDING,
         D3DTTextureKeyColour(0xFF00FF)},
        {"key colour, bleeding removed",
         {"--alpha", "#ff00ff", "--remove-bleeding", "-m", "box2"},
         keyed,
         "8888",
         D3DTTEXTURE_KEY_COLOUR | D3DTTEXTURE_MIPMAP_2X2,
         D3DTTextureKeyColour(0xFF00FF)},
        {"key colour into DXT5",
         {"--alpha", "0xFF00FF", "--dxt", "careful"},
         keyed,
         "DXT5",
         D3DTTEXTURE_KEY_COLOUR | D3DTTEXTURE_KEEP_COLOUR_BLEEDING,
         D3DTTextureKeyColour(0xFF00FF)},
        {"alpha picture",
         {"--alpha", mask, "-m", "fourier"},
         keyed,
         "4444",
         kFourier | D3DTTEXTURE_KEEP_COLOUR_BLEEDING,
         mask.c_str()},
        {"alpha picture into A8L8",
         {"--alpha", mask, "-m", "box4"},
         keyed,
         "A8L8",
         D3DTTEXTURE_MIPMAP_4X4 | D3DTTEXTURE_KEEP_COLOUR_BLEEDING,
         mask.c_str()},
        {"dither", {"--dither", "-m", "box2"}, keyed, "565", D3DTTEXTURE_DITHER | D3DTTEXTURE_MIPMAP_2X2, nullptr},
        {"paletted picture keeps its table", {}, paletted, "P8", 0, nullptr},
        {"paletted picture into 16 colours", {"-m", "box2"}, paletted, "P4", D3DTTEXTURE_MIPMAP_2X2, nullptr},
        {"24-bit picture quantized", {}, keyed, "P8", 0, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = folder + "/out" + std::to_string(n++);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--linear", "-f", c.format, "-o", out, c.input});
        const tooltest::Run run = RunTool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const tool::DdsFile dds = ReadDds(out + "/" + tool::BaseName(c.input) + ".dds");
        const tool::OutputFormat& format = *tool::FindOutputFormat(c.format);
        std::vector<PALETTEENTRY> palette;
        const auto toolkit = TheReference().Levels(c.input, format, c.options, 0, 0, c.translucency, &palette);
        CheckHeader(dds, format, 32, 32, c.options & 0x7E ? 6 : 1);
        ExpectSameLevels(dds.levels, toolkit, dds.levels.size(), c.what);
        // The palette in the file is the one the toolkit attached to its surface; P8 keeps the picture's own.
        for (std::size_t i = 0; i < dds.palette.size(); ++i) {
            EXPECT_EQ(dds.palette[i].peRed, palette[i].peRed) << i;
            EXPECT_EQ(dds.palette[i].peGreen, palette[i].peGreen) << i;
            EXPECT_EQ(dds.palette[i].peBlue, palette[i].peBlue) << i;
            if (std::string(c.format) == "P8" && c.input == paletted) {
                EXPECT_EQ(dds.palette[i].peRed, (table[i] >> 16) & 0xFF) << i;
            }
        }
    }
}

}  // namespace
