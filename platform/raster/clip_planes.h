// The planes that bound what may be drawn, in homogeneous screen space: the eye plane, near and far
// (transformed vertices only) and the guard band around the scissor. Triangles, lines and points clip
// against the same planes.
#pragma once

#include <cmath>

#include "platform/raster/raster_internal.h"

namespace raster::detail {

constexpr float kMinClipW = 1e-6f;  // the eye plane: w at least this

enum ClipPlane { kPlaneW, kPlaneNear, kPlaneFar, kPlaneLeft, kPlaneRight, kPlaneTop, kPlaneBottom, kPlaneCount };

// Signed distance of a vertex to a plane, inside where it is not negative. Pretransformed vertices are
// inside the near and far planes whatever their depth.
inline float ClipDistance(const SetupContext& ctx, const ClipVertex& v, int plane) {
    switch (plane) {
        case kPlaneW: return v.w - kMinClipW;
        case kPlaneNear: return ctx.transformed ? v.zc : 1.0f;
        case kPlaneFar: return ctx.transformed ? v.w - v.zc : 1.0f;
        case kPlaneLeft: return v.hx - ctx.guardX0 * v.w;
        case kPlaneRight: return ctx.guardX1 * v.w - v.hx;
        case kPlaneTop: return v.hy - ctx.guardY0 * v.w;
        default: return ctx.guardY1 * v.w - v.hy;
    }
}

inline bool ClipFinite(const ClipVertex& v) {
    return std::isfinite(v.hx) && std::isfinite(v.hy) && std::isfinite(v.hz) && std::isfinite(v.w) &&
           std::isfinite(v.zc);
}

// The vertex a fraction `t` of the way from `a` to `b`, position and the first `attributes` attributes.
inline void LerpClipVertex(const ClipVertex& a, const ClipVertex& b, float t, int attributes, ClipVertex& out) {
    out.hx = a.hx + (b.hx - a.hx) * t;
    out.hy = a.hy + (b.hy - a.hy) * t;
    out.hz = a.hz + (b.hz - a.hz) * t;
    out.w = a.w + (b.w - a.w) * t;
    out.zc = a.zc + (b.zc - a.zc) * t;
    for (int k = 0; k < attributes; ++k) out.attr[k] = a.attr[k] + (b.attr[k] - a.attr[k]) * t;
}

}  // namespace raster::detail
