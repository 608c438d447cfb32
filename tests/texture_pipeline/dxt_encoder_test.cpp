// Block compression quality on flat colours and gradients, edge padding and the punch-through alpha.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/api/ddraw.h"
#include "platform/api/dxt_codec.h"
#include "platform/ddraw/pixel_layout.h"

namespace {

struct Picture {
    DWORD width, height;
    std::vector<BYTE> bgra;
};

Picture Make(DWORD w, DWORD h, auto colourAt) {
    Picture p{w, h, std::vector<BYTE>(4 * w * h)};
    for (DWORD y = 0; y < h; ++y)
        for (DWORD x = 0; x < w; ++x) {
            const auto c = colourAt(x, y);  // {r, g, b, a}
            BYTE* q = &p.bgra[4 * (y * w + x)];
            q[0] = static_cast<BYTE>(c[2]), q[1] = static_cast<BYTE>(c[1]), q[2] = static_cast<BYTE>(c[0]),
            q[3] = static_cast<BYTE>(c[3]);
        }
    return p;
}

// Compresses and decodes back; returns the decoded BGRA pixels.
std::vector<BYTE> Compress(DWORD fourCC, const Picture& p, bool hasAlpha, ddraw::DXTMode mode) {
    const DWORD bw = (p.width + 3) / 4, bh = (p.height + 3) / 4, bytes = ddraw::DXTBlockBytes(fourCC);
    std::vector<BYTE> blocks(bw * bh * bytes, 0xCD);
    ddraw::CompressDXT(fourCC, p.bgra.data(), static_cast<LONG>(4 * p.width), p.width, p.height, hasAlpha,
                       blocks.data(), static_cast<LONG>(bw * bytes), mode);
    return blocks;
}

std::vector<BYTE> RoundTrip(DWORD fourCC, const Picture& p, bool hasAlpha,
                            ddraw::DXTMode mode = ddraw::DXTMode::Careful) {
    const DWORD bw = (p.width + 3) / 4, bh = (p.height + 3) / 4, bytes = ddraw::DXTBlockBytes(fourCC);
    const std::vector<BYTE> blocks = Compress(fourCC, p, hasAlpha, mode);
    std::vector<BYTE> out(4 * p.width * p.height);
    for (DWORD by = 0; by < bh; ++by)
        for (DWORD bx = 0; bx < bw; ++bx) {
            BYTE px[64];
            ddraw::DecompressDXTBlock(fourCC, &blocks[(by * bw + bx) * bytes], px);
            for (DWORD y = 0; y < 4; ++y)
                for (DWORD x = 0; x < 4; ++x)
                    if (by * 4 + y < p.height && bx * 4 + x < p.width)
                        std::copy_n(&px[4 * (4 * y + x)], 4, &out[4 * ((by * 4 + y) * p.width + bx * 4 + x)]);
        }
    return out;
}

double ColourRmse(const Picture& p, const std::vector<BYTE>& out) {
    double sum = 0;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (i % 4 != 3) sum += (p.bgra[i] - out[i]) * (p.bgra[i] - out[i]);
    return std::sqrt(sum / (3.0 * p.width * p.height));
}

}  // namespace

constexpr ddraw::DXTMode kModes[] = {ddraw::DXTMode::Careful, ddraw::DXTMode::Fast};

TEST(DxtEncoder, FlatColoursComeBackWithinOneStep) {
    // Flat blocks use the best endpoint pair for each channel: within 1 of the 8-bit value for any colour.
    for (int v = 0; v < 256; v += 5) {
        const Picture p = Make(8, 8, [&](DWORD, DWORD) { return std::array<int, 4>{v, 255 - v, (v * 7) & 255, 255}; });
        for (auto [fourCC, mode] :
             {std::pair{FOURCC_DXT1, kModes[0]}, std::pair{FOURCC_DXT3, kModes[0]}, std::pair{FOURCC_DXT5, kModes[0]},
              std::pair{FOURCC_DXT1, kModes[1]}, std::pair{FOURCC_DXT5, kModes[1]}}) {
            const auto out = RoundTrip(fourCC, p, false, mode);
            for (std::size_t i = 0; i < out.size(); ++i) {
                if (i % 4 == 3) {
                    EXPECT_EQ(out[i], 255);
                    continue;
                }
                ASSERT_LE(std::abs(out[i] - p.bgra[i]), 1) << "value " << v;
            }
        }
    }
}

TEST(DxtEncoder, GradientsStayClose) {
    // Limits a little above what both modes reach (1.7, 3.0, 1.5): a plane of colours in a block
    // is beyond any two-endpoint line, so the diagonal ramp cannot come close to 0.
    struct Case {
        const char* what;
        std::array<int, 4> (*at)(DWORD, DWORD);
        double limit;
    };
    // clang-format off
    const Case cases[] = {
        {"horizontal grey ramp", [](DWORD x, DWORD) { return std::array<int, 4>{int(x * 4), int(x * 4), int(x * 4), 255}; }, 2.0},
        {"diagonal colour ramp", [](DWORD x, DWORD y) { return std::array<int, 4>{int(x * 4), int(y * 4), int(255 - x * 2 - y * 2), 255}; }, 3.2},
        {"red to blue", [](DWORD x, DWORD) { return std::array<int, 4>{int(255 - x * 4), 0, int(x * 4), 255}; }, 2.0},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Picture p = Make(64, 64, c.at);
        for (ddraw::DXTMode mode : kModes)
            EXPECT_LT(ColourRmse(p, RoundTrip(FOURCC_DXT1, p, false, mode)), c.limit) << c.what;
    }
}

TEST(DxtEncoder, EdgeBlocksRepeatTheLastPixelsAndStayInside) {
    // 5 × 3 needs 2 × 1 blocks; the blocks hold only pixels of the picture, so a flat picture stays flat.
    const Picture p = Make(5, 3, [](DWORD, DWORD) { return std::array<int, 4>{200, 100, 50, 255}; });
    for (ddraw::DXTMode mode : kModes) {
        const auto out = RoundTrip(FOURCC_DXT1, p, false, mode);
        for (std::size_t i = 0; i < out.size(); i += 4) {
            EXPECT_LE(std::abs(out[i + 2] - 200), 1);
            EXPECT_LE(std::abs(out[i + 1] - 100), 1);
            EXPECT_LE(std::abs(out[i + 0] - 50), 1);
        }
    }
}

TEST(DxtEncoder, AlphaModes) {
    const Picture p = Make(8, 8, [](DWORD x, DWORD y) { return std::array<int, 4>{255, 0, 0, int((x + y) * 18)}; });
    const auto dxt1 = RoundTrip(FOURCC_DXT1, p, true);
    const auto dxt3 = RoundTrip(FOURCC_DXT3, p, true);
    const auto dxt5 = RoundTrip(FOURCC_DXT5, p, true);
    for (std::size_t i = 3; i < p.bgra.size(); i += 4) {
        const int a = p.bgra[i];
        EXPECT_EQ(dxt1[i], a < 128 ? 0 : 255) << i;  // punch-through
        EXPECT_LE(std::abs(dxt3[i] - a), 9) << i;    // 4 bits: half a step of 17
        EXPECT_LE(std::abs(dxt5[i] - a), 10) << i;   // eight levels across the block's range
        if (a >= 128) {
            EXPECT_EQ(dxt1[i - 1], 255);  // opaque pixels keep their red
        }
    }
}

TEST(DxtEncoder, FastModeKeepsTheAlphaAndTransparentBlocksOfTheCarefulOne) {
    // Left half: alpha steps, below 128 in the top-left corner; right half opaque.
    const Picture p = Make(16, 8, [](DWORD x, DWORD y) {
        return std::array<int, 4>{int(x * 15), int(y * 30), int((x * y) & 255), x < 8 ? int((x + y) * 18) : 255};
    });
    auto transparentIn = [&](DWORD bx, DWORD by) {
        for (DWORD y = 0; y < 4; ++y)
            for (DWORD x = 0; x < 4; ++x)
                if (p.bgra[4 * ((by * 4 + y) * p.width + bx * 4 + x) + 3] < 128) return true;
        return false;
    };
    for (DWORD fourCC : {FOURCC_DXT1, FOURCC_DXT3, FOURCC_DXT5}) {
        const auto careful = Compress(fourCC, p, true, ddraw::DXTMode::Careful);
        const auto fast = Compress(fourCC, p, true, ddraw::DXTMode::Fast);
        const std::size_t bytes = ddraw::DXTBlockBytes(fourCC);
        int kept = 0;
        for (DWORD by = 0; by < 2; ++by)
            for (DWORD bx = 0; bx < 4; ++bx) {
                const BYTE* c = &careful[(by * 4 + bx) * bytes];
                const BYTE* f = &fast[(by * 4 + bx) * bytes];
                // DXT1: blocks with transparent pixels keep the careful three-colour block; others: the alpha half.
                if (fourCC != FOURCC_DXT1 || transparentIn(bx, by)) {
                    EXPECT_TRUE(std::equal(c, c + 8, f)) << bx << "," << by;
                    ++kept;
                }
            }
        EXPECT_EQ(kept, fourCC == FOURCC_DXT1 ? 3 : 8);
    }
}

TEST(DxtEncoder, FastModeStaysCloseToTheCarefulOne) {
    // Noise over smooth colour: every block needs real endpoint work.
    std::uint32_t seed = 12345;
    const Picture p = Make(64, 64, [&](DWORD x, DWORD y) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = static_cast<int>(seed >> 28) - 8;
        return std::array<int, 4>{std::clamp(int(x * 3) + noise, 0, 255), std::clamp(int(y * 4) - noise, 0, 255),
                                  std::clamp(int(128 + x - y) + noise, 0, 255), 255};
    });
    const double careful = ColourRmse(p, RoundTrip(FOURCC_DXT1, p, false));
    const double fast = ColourRmse(p, RoundTrip(FOURCC_DXT1, p, false, ddraw::DXTMode::Fast));
    EXPECT_LT(fast, careful * 1.05);  // within 0.4 dB
    EXPECT_NE(Compress(FOURCC_DXT1, p, false, ddraw::DXTMode::Careful),
              Compress(FOURCC_DXT1, p, false, ddraw::DXTMode::Fast));
}
