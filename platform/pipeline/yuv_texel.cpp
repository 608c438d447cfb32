/*
 * Converts a texel by picking its Y and the U and V it shares with its neighbour, then applying an
 * inverse matrix computed once during static initialization.
 */
#include "platform/pipeline/yuv_texel.h"

namespace pipeline {

namespace {
// The YUV writer's conversion (Y, U − 128, V − 128 from R, G, B), inverted.
struct YuvInverse {
    float m[3][3];
    YuvInverse() {
        const double a[3][3] = {{0.294, 0.588, 0.118}, {-0.171, -0.342, 0.513}, {0.513, -0.428, -0.085}};
        const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                // Cyclic indices give each cofactor its sign without a separate factor; c before r
                // transposes, as an inverse needs.
                const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
                m[r][c] = static_cast<float>((a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1]) / det);
            }
    }
};
const YuvInverse kYuv;
}  // namespace

void YuvTexelRgb(const uint8_t* row, int x, bool yuy2, float rgb[3]) {
    // Texel 5 of a YUY2 row uses the group at byte 8, with its Y at byte 10.
    const uint8_t* g = row + (x >> 1) * 4;
    int yv, u, v;
    if (yuy2) {
        yv = g[(x & 1) * 2];
        u = g[1];
        v = g[3];
    } else {
        yv = g[1 + (x & 1) * 2];
        u = g[0];
        v = g[2];
    }
    const float in[3] = {static_cast<float>(yv), static_cast<float>(u - 128), static_cast<float>(v - 128)};
    for (int k = 0; k < 3; ++k) {
        const float c = kYuv.m[k][0] * in[0] + kYuv.m[k][1] * in[1] + kYuv.m[k][2] * in[2];
        // Many YUV triples lie outside the RGB cube, so results are clamped.
        rgb[k] = c < 0.0f ? 0.0f : (c > 255.0f ? 255.0f : c);
    }
}

}  // namespace pipeline
