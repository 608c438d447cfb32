// Points and lines: clipping in homogeneous space, then the pixels each covers with the attribute planes
// the span shaders read. Pixel centres lie on whole coordinates, as for triangles: a point covers the pixel
// nearest to it, a line the pixel nearest to it in every column (x-major) or row (y-major) it crosses.
#include <cmath>

#include "platform/raster/clip_planes.h"
#include "platform/raster/raster_internal.h"

namespace raster::detail {
namespace {

struct Projected {
    double x, y;
    float z, rhw;
    float attr[kMaxAttributes];
};

Projected Project(const ClipVertex& v, int attributes) {
    Projected p;
    const float rw = 1.0f / v.w;
    p.x = static_cast<double>(v.hx) * rw;
    p.y = static_cast<double>(v.hy) * rw;
    p.z = v.hz * rw;
    p.rhw = rw;
    for (int k = 0; k < attributes; ++k) p.attr[k] = v.attr[k] * rw;
    return p;
}

float Quantity(const Projected& p, int q) { return q == 0 ? p.z : (q == 1 ? p.rhw : p.attr[q - 2]); }

}  // namespace

void SetupPoint(const SetupContext& ctx, const ClipVertex& v, PixelSink& sink) {
    const DrawProgram& prog = *ctx.program;
    if (!ClipFinite(v)) return;
    for (int plane = 0; plane < kPlaneCount; ++plane)
        if (!(ClipDistance(ctx, v, plane) >= 0.0f)) return;
    const Projected p = Project(v, prog.attributeCount);
    const double fx = std::floor(p.x + 0.5), fy = std::floor(p.y + 0.5);
    if (fx < prog.clipX0 || fx >= prog.clipX1 || fy < prog.clipY0 || fy >= prog.clipY1) return;
    Triangle prim{};
    prim.originX = static_cast<float>(fx);
    prim.originY = static_cast<float>(fy);
    const int quantities = 2 + prog.attributeCount;
    float* planes = sink.AddPrimitive(prim, 3 * quantities);
    if (planes == nullptr) return;
    for (int q = 0; q < quantities; ++q) {
        planes[3 * q] = Quantity(p, q);
        planes[3 * q + 1] = 0.0f;
        planes[3 * q + 2] = 0.0f;
    }
    sink.AddPixel(static_cast<int>(fx), static_cast<int>(fy));
}

void SetupLine(const SetupContext& ctx, const ClipVertex& a, const ClipVertex& b, bool lastPixel, PixelSink& sink) {
    const DrawProgram& prog = *ctx.program;
    const int attributes = prog.attributeCount;
    if (!ClipFinite(a) || !ClipFinite(b)) return;
    // Clip the segment to every plane (parametric, end points kept in homogeneous space).
    float t0 = 0.0f, t1 = 1.0f;
    for (int plane = 0; plane < kPlaneCount; ++plane) {
        const float da = ClipDistance(ctx, a, plane), db = ClipDistance(ctx, b, plane);
        if (da < 0.0f && db < 0.0f) return;
        if (da < 0.0f) t0 = std::fmax(t0, da / (da - db));
        if (db < 0.0f) t1 = std::fmin(t1, da / (da - db));
        if (t0 > t1) return;
    }
    ClipVertex ca = a, cb = b;
    if (t0 > 0.0f) LerpClipVertex(a, b, t0, attributes, ca);
    if (t1 < 1.0f) LerpClipVertex(a, b, t1, attributes, cb);
    if (prog.flat)  // flat shading takes the colours of the line's first vertex
        for (int k = 0; k < 7; ++k) ca.attr[k] = cb.attr[k] = a.attr[k];
    // A clipped end is not the line's own end point: its pixel belongs to the line.
    const bool drawLast = lastPixel || t1 < 1.0f;
    const Projected p0 = Project(ca, attributes), p1 = Project(cb, attributes);

    const double dx = p1.x - p0.x, dy = p1.y - p0.y;
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    const double major0 = xMajor ? p0.x : p0.y, major1 = xMajor ? p1.x : p1.y;
    const double minor0 = xMajor ? p0.y : p0.x;
    const double span = major1 - major0;
    long first = std::lround(std::floor(major0 + 0.5)), last = std::lround(std::floor(major1 + 0.5));
    const long step = last >= first ? 1 : -1;
    if (!drawLast) {
        if (first == last) return;
        last -= step;
    }
    // Keep to the scissor along the major axis.
    const long lo = xMajor ? prog.clipX0 : prog.clipY0, hi = (xMajor ? prog.clipX1 : prog.clipY1) - 1;
    if (step > 0) {
        first = first < lo ? lo : first;
        last = last > hi ? hi : last;
        if (first > last) return;
    } else {
        first = first > hi ? hi : first;
        last = last < lo ? lo : last;
        if (first < last) return;
    }

    Triangle prim{};
    prim.originX = static_cast<float>(p0.x);
    prim.originY = static_cast<float>(p0.y);
    const int quantities = 2 + attributes;
    float* planes = sink.AddPrimitive(prim, 3 * quantities);
    if (planes == nullptr) return;
    for (int q = 0; q < quantities; ++q) {
        const double q0 = Quantity(p0, q), q1 = Quantity(p1, q);
        const double slope = span != 0.0 ? (q1 - q0) / span : 0.0;
        planes[3 * q] = static_cast<float>(q0);
        planes[3 * q + 1] = xMajor ? static_cast<float>(slope) : 0.0f;
        planes[3 * q + 2] = xMajor ? 0.0f : static_cast<float>(slope);
    }
    const double minorSlope = span != 0.0 ? (xMajor ? dy : dx) / span : 0.0;
    for (long m = first;; m += step) {
        const long minor = std::lround(std::floor(minor0 + (static_cast<double>(m) - major0) * minorSlope + 0.5));
        const long x = xMajor ? m : minor, y = xMajor ? minor : m;
        if (x >= prog.clipX0 && x < prog.clipX1 && y >= prog.clipY0 && y < prog.clipY1)
            sink.AddPixel(static_cast<int>(x), static_cast<int>(y));
        if (m == last) break;
    }
}

}  // namespace raster::detail
