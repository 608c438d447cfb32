// What a texture pipeline needs of the converter, end to end: pictures read as stored and their colour space,
// mipmap chains to 1 x 1 filtered in linear light or as normals, BC4 and BC5, the DX10 header, PSNR over what
// is visible, resampling, masks of another size and the contact sheet.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "apps/texture/dds.h"
#include "apps/texture/files.h"
#include "apps/texture/texels.h"
#include "tests/texture_tool/tool_runner.h"

namespace {

using tooltest::RunTool;

// A grey or RGBA PNG file of 8 or 16 bits a sample; `gamma` > 0 writes a gAMA chunk (1.0: linear).
void WritePng(const std::string& path, int width, int height, int bits, bool rgba, double gamma,
              const std::function<std::uint32_t(int x, int y, int channel)>& sample) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bits,
                 rgba ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (gamma > 0) png_set_gAMA(png, info, gamma);
    png_write_info(png, info);
    const int channels = rgba ? 4 : 1, bytes = bits / 8;
    std::vector<png_byte> row(static_cast<std::size_t>(width) * channels * bytes);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const std::uint32_t v = sample(x, y, c);
                png_byte* at = &row[(static_cast<std::size_t>(x) * channels + c) * bytes];
                if (bytes == 2)
                    at[0] = static_cast<png_byte>(v >> 8), at[1] = static_cast<png_byte>(v);
                else
                    at[0] = static_cast<png_byte>(v);
            }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

tool::DdsFile ReadDds(const std::string& path) {
    tool::DdsFile dds;
    std::string error;
    EXPECT_TRUE(tool::ParseDds(tooltest::ReadFile(path), dds, error)) << path << ": " << error;
    return dds;
}

// Level k decoded into R, G, B, A.
std::vector<std::uint8_t> Texels(const tool::DdsFile& dds, std::size_t k) {
    std::vector<std::uint8_t> rgba;
    std::string error;
    EXPECT_TRUE(tool::DecodeLevel(dds.header.pixelFormat, dds.levels.at(k), dds.palette, rgba, error)) << error;
    return rgba;
}

tooltest::Run Convert(std::vector<std::string> args) {
    const tooltest::Run run = RunTool(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return run;
}

// A 16-bit height map is read as stored, never converted from linear to sRGB; so is an 8-bit picture marked linear.
TEST(ToolPipeline, SixteenBitAndLinearPngsAreReadAsStored) {
    const std::string folder = tooltest::FreshFolder("as_stored");
    for (double gamma : {0.0, 1.0, 1 / 2.2}) {
        const std::string name = folder + "/height" + std::to_string(static_cast<int>(gamma * 100)) + ".png";
        WritePng(name, 4, 2, 16, false, gamma, [](int, int y, int) { return y == 0 ? 16u * 257 : 128u * 257; });
        Convert({"-f", "L8", "-o", folder + "/out", name});
        const tool::DdsFile dds = ReadDds(folder + "/out/" + tool::BaseName(name) + ".dds");
        const std::vector<std::uint8_t> expected = {16, 16, 16, 16, 128, 128, 128, 128};
        EXPECT_EQ(dds.levels.at(0).bytes, expected) << "gamma " << gamma;
    }
    WritePng(folder + "/linear8.png", 2, 1, 8, false, 1.0, [](int x, int, int) { return x == 0 ? 16u : 128u; });
    Convert({"-f", "L8", "-o", folder + "/out", folder + "/linear8.png"});
    EXPECT_EQ(ReadDds(folder + "/out/linear8.dds").levels.at(0).bytes, (std::vector<std::uint8_t>{16, 128}));
}

// A 512 x 256 picture's chain runs to 1 x 1 in every method and format family; bump luminance is written with
// the flag readers look for.
TEST(ToolPipeline, NonSquareChainsRunToOneByOne) {
    const std::string folder = tooltest::FreshFolder("chain");
    const std::string picture = folder + "/wide.bmp";
    tooltest::WriteFile(picture, tooltest::BmpFile(512, 256, [](int x, int y) -> std::uint32_t {
                            return 0x010101u * static_cast<std::uint32_t>((x ^ y) & 0xFF);
                        }));
    for (const char* method : {"box2", "box4", "fourier"})
        for (const char* format : {"8888", "DXT1", "L6V5U5", "P8", "BC5"}) {
            SCOPED_TRACE(std::string(method) + " " + format);
            const std::string out = folder + "/" + method + format;
            Convert({"-f", format, "-m", method, "-o", out, picture});
            const tool::DdsFile dds = ReadDds(out + "/wide.dds");
            ASSERT_EQ(dds.levels.size(), 10u);
            EXPECT_EQ(dds.header.mipmapCount, 10u);
            EXPECT_EQ(dds.levels[8].width, 2);
            EXPECT_EQ(dds.levels[8].height, 1);
            EXPECT_EQ(dds.levels[9].width, 1);
            EXPECT_EQ(dds.levels[9].height, 1);
            if (std::string(format) == "L6V5U5") {
                EXPECT_EQ(dds.header.fileFlags, DWORD{DDPF_BUMPLUMINANCE});
            }
        }
}

// One-pixel black and white checks: filtered in linear light, their mean is sRGB 188 (half the light); filtered
// as stored, 127 or 128. sRGB is the default for a colour format, --linear and a PNG marked gamma 1.0 say otherwise.
TEST(ToolPipeline, SrgbPicturesAreFilteredInLinearLight) {
    const std::string folder = tooltest::FreshFolder("linear_light");
    const std::string checks = folder + "/checks.bmp";
    auto check = [](int x, int y) -> std::uint32_t { return (x + y) % 2 ? 0xFFFFFF : 0; };
    tooltest::WriteFile(checks, tooltest::BmpFile(16, 16, check));
    WritePng(folder + "/marked.png", 16, 16, 8, false, 1.0, [](int x, int y, int) { return (x + y) % 2 ? 255u : 0u; });
    const struct {
        std::vector<std::string> args;
        std::string input;
        int level1;
    } cases[] = {
        {{"-m", "box2"}, checks, 188},
        {{"-m", "box4"}, checks, 188},
        {{"-m", "fourier"}, checks, 188},
        {{"-m", "box2", "--linear"}, checks, 127},
        {{"-m", "fourier", "--linear"}, checks, 128},
        {{"-m", "box2"}, folder + "/marked.png", 127},
        {{"-m", "box2", "--srgb"}, folder + "/marked.png", 188},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string out = folder + "/out" + std::to_string(n++);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-f", "8888", "-o", out, c.input});
        SCOPED_TRACE(args[1] + " " + c.input);
        Convert(args);
        const tool::DdsFile dds = ReadDds(out + "/" + tool::BaseName(c.input) + ".dds");
        // Level 1 away from its edges, where the 1-2-2-1 window folds back onto the picture.
        const std::vector<std::uint8_t> texels = Texels(dds, 1);
        for (int y = 1; y < 7; ++y)
            for (int x = 1; x < 7; ++x) ASSERT_NEAR(texels[4 * (8 * y + x)], c.level1, 2) << x << ", " << y;
    }
}

// A normal map's levels hold unit normals: averaged as vectors and renormalised. BC5 is the format unless told.
TEST(ToolPipeline, NormalMapLevelsAreRenormalised) {
    const std::string folder = tooltest::FreshFolder("normals");
    const std::string picture = folder + "/dome.bmp";
    // Normals of a field of domes: tilted up to 60 degrees, changing fast, so plain means come out short.
    tooltest::WriteFile(picture, tooltest::BmpFile(64, 64, [](int x, int y) -> std::uint32_t {
                            const double u = std::sin(x * 0.9) * 0.85, v = std::cos(y * 1.3) * 0.5;
                            const double w = std::sqrt(std::max(0.0, 1 - u * u - v * v));
                            auto byte = [](double c) {
                                return static_cast<std::uint32_t>(std::lround(c * 127.5 + 127.5));
                            };
                            return byte(u) << 16 | byte(v) << 8 | byte(w);
                        }));
    const tooltest::Run bc5 = Convert({"--normal-map", "-m", "box2", "-o", folder + "/bc5", picture});
    EXPECT_NE(bc5.out.find("BC5 64 x 64, 7 levels"), std::string::npos) << bc5.out;
    for (const char* method : {"box2", "fourier"}) {
        SCOPED_TRACE(method);
        const std::string out = folder + "/" + method;
        Convert({"--normal-map", "-f", "8888", "-m", method, "-o", out, picture});
        const tool::DdsFile dds = ReadDds(out + "/dome.dds");
        ASSERT_EQ(dds.levels.size(), 7u);
        for (std::size_t k = 1; k < dds.levels.size(); ++k) {
            const std::vector<std::uint8_t> t = Texels(dds, k);
            for (std::size_t i = 0; i < t.size(); i += 4) {
                double squares = 0;
                for (int c = 0; c < 3; ++c) squares += std::pow((t[i + c] - 127.5) / 127.5, 2);
                ASSERT_NEAR(std::sqrt(squares), 1.0, 0.02) << "level " << k << ", texel " << i / 4;
            }
        }
    }
}

// --psnr weighs colour by the input's alpha: the colour under transparent texels, which DXT1 drops, costs
// nothing; alpha is measured apart. --resize filters properly: a cosine stays a cosine.
TEST(ToolPipeline, PsnrOverVisibleTexelsAndResampling) {
    const std::string folder = tooltest::FreshFolder("psnr");
    WritePng(folder + "/cutout.png", 64, 64, 8, true, 0, [](int x, int y, int c) -> std::uint32_t {
        if (c == 3) return x < 32 ? 255u : 0u;
        return x < 32 ? static_cast<std::uint32_t>(64 + 2 * y + c * 20)
                      : static_cast<std::uint32_t>((x * 97 + y * 31 + c * 50) & 0xFF);
    });
    const tooltest::Run run = Convert({"-f", "DXT1", "--psnr", "-o", folder + "/out", folder + "/cutout.png"});
    double colour = 0, alpha = 0;
    const std::size_t at = run.out.find("PSNR ");
    ASSERT_NE(at, std::string::npos) << run.out;
    ASSERT_EQ(std::sscanf(run.out.c_str() + at, "PSNR %lf dB (alpha %lf dB)", &colour, &alpha), 2) << run.out;
    EXPECT_GT(colour, 40.0);
    EXPECT_EQ(alpha, 99.0);

    // 512 -> 384 of a cosine of 40 pixels, taken as linear values; compared with the cosine at the new pixels'
    // centres (ends aside, where the picture stops).
    constexpr double kPi = 3.14159265358979323846;
    WritePng(folder + "/wave.png", 512, 8, 8, false, 1.0, [&](int x, int, int) {
        return static_cast<std::uint32_t>(std::lround(127.5 + 100 * std::cos(2 * kPi * (x + 0.5) / 40.0)));
    });
    Convert({"-f", "8888", "--resize", "384", "8", "-o", folder + "/wave", folder + "/wave.png"});
    const std::vector<std::uint8_t> t = Texels(ReadDds(folder + "/wave/wave.dds"), 0);
    double squares = 0;
    int count = 0;
    for (int x = 8; x < 376; ++x, ++count) {
        const double want = 127.5 + 100 * std::cos(2 * kPi * ((x + 0.5) * 512.0 / 384.0) / 40.0);
        squares += (t[4 * (static_cast<std::size_t>(384) * 4 + x)] - want) * (t[4 * (384 * 4 + x)] - want);
    }
    EXPECT_LT(std::sqrt(squares / count), 2.5);
}

// A mask of another size is resampled to the picture's, with a note; BC4 and BC5 files decode close to the
// picture, with DX10 headers that say sRGB where the picture is sRGB colour.
TEST(ToolPipeline, MasksChannelBlocksAndDx10) {
    const std::string folder = tooltest::FreshFolder("masks");
    const std::string picture = folder + "/picture.bmp", mask = folder + "/mask.bmp";
    tooltest::WriteFile(picture, tooltest::BmpFile(64, 64, [](int x, int y) -> std::uint32_t {
                            return static_cast<std::uint32_t>(x * 4) << 16 | static_cast<std::uint32_t>(y * 4) << 8 |
                                   90;
                        }));
    tooltest::WriteFile(mask,
                        tooltest::BmpFile(16, 16, [](int x, int) -> std::uint32_t { return x < 8 ? 0 : 0xFFFFFF; }));
    const tooltest::Run masked = Convert({"-f", "8888", "--alpha", mask, "-o", folder + "/masked", picture});
    EXPECT_NE(masked.err.find("the alpha picture is 16 x 16: resampled to 64 x 64"), std::string::npos) << masked.err;
    const std::vector<std::uint8_t> t = Texels(ReadDds(folder + "/masked/picture.dds"), 0);
    EXPECT_EQ(t[4 * (10 * 64 + 5) + 3], 0);
    EXPECT_EQ(t[4 * (10 * 64 + 60) + 3], 255);

    for (const char* format : {"BC4", "BC5"}) {
        SCOPED_TRACE(format);
        const tooltest::Run run = Convert({"-f", format, "-m", "box2", "--psnr", "-o", folder + "/" + format, picture});
        double psnr = 0;
        ASSERT_EQ(std::sscanf(run.out.c_str() + run.out.find("PSNR "), "PSNR %lf", &psnr), 1) << run.out;
        EXPECT_GT(psnr, 45.0);
        EXPECT_EQ(ReadDds(folder + "/" + format + "/picture.dds").header.fileFourCC,
                  std::string(format) == "BC4" ? MakeFourCC('A', 'T', 'I', '1') : MakeFourCC('A', 'T', 'I', '2'));
    }
    const struct {
        std::vector<std::string> args;
        std::uint32_t dxgi;
    } headers[] = {{{"-f", "DXT1"}, 72}, {{"-f", "DXT1", "--linear"}, 71}, {{"-f", "8888"}, 91}, {{"-f", "BC5"}, 83}};
    int n = 0;
    for (const auto& h : headers) {
        const std::string out = folder + "/dx10_" + std::to_string(n++);
        std::vector<std::string> args = h.args;
        args.insert(args.end(), {"--dx10", "-o", out, picture});
        Convert(args);
        const tool::DdsFile dds = ReadDds(out + "/picture.dds");
        EXPECT_TRUE(dds.header.dx10);
        EXPECT_EQ(dds.header.dxgiFormat, h.dxgi) << args[1];
        const tooltest::Run info = Convert({"--info", out + "/picture.dds"});
        EXPECT_EQ(info.out.find("(sRGB)") != std::string::npos, h.dxgi == 72 || h.dxgi == 91) << info.out;
    }
}

// Every level of every picture side by side, a row a picture; never over an input, kept unless -y.
TEST(ToolPipeline, ContactSheet) {
    const std::string folder = tooltest::FreshFolder("sheet");
    const std::string a = folder + "/a.bmp", b = folder + "/b.bmp";
    tooltest::WriteFile(a, tooltest::BmpFile(64, 32, [](int, int) -> std::uint32_t { return 0xFF0000; }));
    tooltest::WriteFile(b, tooltest::BmpFile(16, 16, [](int, int) -> std::uint32_t { return 0x00FF00; }));
    const std::string sheet = folder + "/sheet.png";
    const tooltest::Run run = Convert({"-m", "box2", "--contact-sheet", sheet, "-o", folder + "/out", a, b});
    // 4 + (64 + 32 + ... + 1) + 7 gaps of 4 wide; 4 + 32 + 4 + 16 + 4 high.
    EXPECT_NE(run.out.find("contact sheet -> " + sheet + ": 2 textures, 159 x 60"), std::string::npos) << run.out;
    const tooltest::Run again = RunTool({"-m", "box2", "--contact-sheet", sheet, "-o", folder + "/out2", a});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("sheet.png is already there: kept"), std::string::npos) << again.err;
    const tooltest::Run onInput = RunTool({"--contact-sheet", a, "-o", folder + "/out3", a});
    EXPECT_EQ(onInput.status, 2);
    EXPECT_NE(onInput.err.find("it is the input"), std::string::npos) << onInput.err;
    EXPECT_EQ(tooltest::ReadFile(a).size(), 54u + 64 * 32 * 3);
}

}  // namespace
