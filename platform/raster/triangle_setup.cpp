// Clipping in homogeneous screen space (w, near and far planes, guard band), culling by screen winding,
// and set-up of edge functions and attribute planes for the span loop.
#include <cmath>

#include "platform/raster/clip_planes.h"
#include "platform/raster/raster_internal.h"

namespace raster::detail {
namespace {

// Turns one triangle in homogeneous screen space into integer edge functions and float attribute
// planes for the sink. SetupTriangle clips it to a convex polygon, projects and snaps the corners,
// culls by the sign of the area and fans what is left into EmitTriangle. TriangleFacesViewer
// answers the culling question alone, on unsnapped positions and with only the eye plane applied.
// The order matters: positions are divided by w only after clipping, and EmitTriangle expects
// corners in the order that gives a positive area.
constexpr int kMaxPolygon = 16;
constexpr int kSubPixel = 256;

// The negated comparison makes a NaN distance count as outside.
unsigned Outcode(const SetupContext& ctx, const ClipVertex& v) {
    unsigned code = 0;
    for (int p = 0; p < kPlaneCount; ++p) {
        if (!(ClipDistance(ctx, v, p) >= 0.0f)) code |= 1u << p;
    }
    return code;
}

// Integer division truncates towards zero, so negative values need the correction: -300 / 256
// gives -1, the floor is -2.
int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
    int64_t q = a / b;
    if ((a % b) != 0 && a < 0) --q;
    return q;
}

// z is already divided by w and the attributes are multiplied by rhw, which makes them all linear
// across the screen. An attribute's true value is its interpolated value over the interpolated
// rhw.
struct ScreenVertex {
    int64_t x, y;  // 1/256 pixel
    float z, rhw;
    float attr[kMaxAttributes];
};

void EmitTriangle(const SetupContext& ctx, const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2,
                  TriangleSink& sink) {
    const DrawProgram& prog = *ctx.program;
    const int64_t x1 = v1.x - v0.x, y1 = v1.y - v0.y, x2 = v2.x - v0.x, y2 = v2.y - v0.y;
    // Twice the area in squared 1/256 pixels, exact in integers. Snapping can flatten a thin piece
    // of a fan or turn it over, so this is tested again per piece.
    const int64_t area = x1 * y2 - x2 * y1;
    if (area <= 0) return;  // degenerate after snapping

    Triangle tri;
    const ScreenVertex* v[3] = {&v0, &v1, &v2};
    for (int e = 0; e < 3; ++e) {
        const ScreenVertex& a = *v[e];
        const ScreenVertex& b = *v[(e + 1) % 3];
        const int64_t dx = b.x - a.x, dy = b.y - a.y;
        Edge& edge = tri.edges[e];
        // For a pixel (x, y) the edge value a * x + b * y + c is the cross product of the edge
        // with the vector from its start to that pixel, positive on the inner side. The factor 256
        // brings whole pixels to the units of the vertices.
        edge.a = -kSubPixel * dy;
        edge.b = kSubPixel * dx;
        edge.c = dy * a.x - dx * a.y;
        const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
        // A pixel exactly on a right or bottom edge goes from 0 to -1 and fails a test for
        // non-negative values, so two triangles sharing an edge do not both cover it. The values
        // are whole numbers, so no other pixel changes sides.
        if (!topLeft) edge.c -= 1;
    }
    int64_t minX = v0.x, maxX = v0.x, minY = v0.y, maxY = v0.y;
    for (const ScreenVertex* p : v) {
        minX = p->x < minX ? p->x : minX;
        maxX = p->x > maxX ? p->x : maxX;
        minY = p->y < minY ? p->y : minY;
        maxY = p->y > maxY ? p->y : maxY;
    }
    // The negated floor is a ceiling: a minimum of 300 gives 2 and a maximum of 700 also gives 2,
    // so the box holds just the whole coordinates inside the triangle.
    int64_t bx0 = -FloorDiv(-minX, kSubPixel), by0 = -FloorDiv(-minY, kSubPixel);
    int64_t bx1 = FloorDiv(maxX, kSubPixel), by1 = FloorDiv(maxY, kSubPixel);
    if (bx0 < prog.clipX0) bx0 = prog.clipX0;
    if (by0 < prog.clipY0) by0 = prog.clipY0;
    // clipX1 and clipY1 are exclusive, while the box includes its maximum.
    if (bx1 > prog.clipX1 - 1) bx1 = prog.clipX1 - 1;
    if (by1 > prog.clipY1 - 1) by1 = prog.clipY1 - 1;
    if (bx0 > bx1 || by0 > by1) return;
    tri.minX = static_cast<int>(bx0);
    tri.minY = static_cast<int>(by0);
    tri.maxX = static_cast<int>(bx1);
    tri.maxY = static_cast<int>(by1);
    tri.originX = static_cast<float>(bx0);
    tri.originY = static_cast<float>(by0);

    const int quantities = 2 + prog.attributeCount;
    // The sink returns room for three floats per quantity: the value at the box corner and the
    // steps in x and y. Null means there is no room, and the triangle is dropped.
    float* planes = sink.AddTriangle(tri, 3 * quantities);
    if (planes == nullptr) return;
    const double fx1 = static_cast<double>(x1) / kSubPixel, fy1 = static_cast<double>(y1) / kSubPixel;
    const double fx2 = static_cast<double>(x2) / kSubPixel, fy2 = static_cast<double>(y2) / kSubPixel;
    // Cannot be zero, since the integer area was found positive.
    const double det = fx1 * fy2 - fx2 * fy1;
    const double ox = bx0 - static_cast<double>(v0.x) / kSubPixel, oy = by0 - static_cast<double>(v0.y) / kSubPixel;
    for (int q = 0; q < quantities; ++q) {
        // Quantity 0 is z, 1 is rhw, and the attributes follow from 2.
        const double q0 = q == 0 ? v0.z : (q == 1 ? v0.rhw : v0.attr[q - 2]);
        const double q1 = (q == 0 ? v1.z : (q == 1 ? v1.rhw : v1.attr[q - 2])) - q0;
        const double q2 = (q == 0 ? v2.z : (q == 1 ? v2.rhw : v2.attr[q - 2])) - q0;
        // Solves for the gradient from two edges. Corners (0, 0), (4, 0) and (0, 2) with values 0,
        // 8 and 2 give det 8, dqdx = 16 / 8 = 2 and dqdy = 8 / 8 = 1.
        const double dqdx = (q1 * fy2 - q2 * fy1) / det;
        const double dqdy = (fx1 * q2 - fx2 * q1) / det;
        planes[3 * q] = static_cast<float>(q0 + dqdx * ox + dqdy * oy);
        planes[3 * q + 1] = static_cast<float>(dqdx);
        planes[3 * q + 2] = static_cast<float>(dqdy);
    }
}

}  // namespace

void SetupTriangle(const SetupContext& ctx, const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                   TriangleSink& sink) {
    const DrawProgram& prog = *ctx.program;
    const int attributes = prog.attributeCount;
    ClipVertex bufferA[kMaxPolygon], bufferB[kMaxPolygon];
    ClipVertex* poly = bufferA;
    ClipVertex* scratch = bufferB;
    int count = 3;
    poly[0] = a;
    poly[1] = b;
    poly[2] = c;
    // Done before clipping so that corners cut later carry the same colour. Slots 0 to 6 are the
    // diffuse and specular colours as ProcessVertices stores them.
    if (prog.flat)  // flat shading takes the colours of the triangle's first vertex
        for (int i = 1; i < 3; ++i)
            for (int k = 0; k < 7; ++k) poly[i].attr[k] = a.attr[k];
    for (int i = 0; i < 3; ++i)
        if (!ClipFinite(poly[i])) return;
    const unsigned c0 = Outcode(ctx, poly[0]), c1 = Outcode(ctx, poly[1]), c2 = Outcode(ctx, poly[2]);
    // All three corners lie outside one common plane, so nothing can be visible.
    if (c0 & c1 & c2) return;
    if (c0 | c1 | c2) {
        const unsigned any = c0 | c1 | c2;
        for (int plane = 0; plane < kPlaneCount && count >= 3; ++plane) {
            // Cut corners lie between the original ones, so a plane that no original corner
            // violates needs no pass.
            if (!(any & (1u << plane))) continue;
            int outCount = 0;
            for (int i = 0; i < count; ++i) {
                const ClipVertex& p = poly[i];
                const ClipVertex& q = poly[(i + 1) % count];
                const float dp = ClipDistance(ctx, p, plane), dq = ClipDistance(ctx, q, plane);
                const bool pin = dp >= 0.0f, qin = dq >= 0.0f;
                if (pin && outCount < kMaxPolygon) scratch[outCount++] = p;
                if (pin != qin && outCount < kMaxPolygon) {
                    // The signs differ here, so the divisor is not zero. Distances 3 and -1 give t
                    // = 0.75, measured from p.
                    const float t = dp / (dp - dq);
                    LerpClipVertex(p, q, t, attributes, scratch[outCount++]);
                }
            }
            ClipVertex* t = poly;
            poly = scratch;
            scratch = t;
            count = outCount;
        }
        if (count < 3) return;
    }

    // Positions first: a culled triangle projects none of its attributes.
    ScreenVertex sv[kMaxPolygon];
    double area = 0.0;
    for (int i = 0; i < count; ++i) {
        const ClipVertex& v = poly[i];
        const float rw = 1.0f / v.w;
        ScreenVertex& s = sv[i];
        const double sx = static_cast<double>(v.hx) * rw, sy = static_cast<double>(v.hy) * rw;
        // Snapped before the area is taken, so culling sees the same positions as the edge
        // functions: 10.3 becomes 2637.
        s.x = std::llround(sx * kSubPixel);
        s.y = std::llround(sy * kSubPixel);
        s.rhw = rw;
    }
    for (int i = 0; i < count; ++i) {
        const ScreenVertex& p = sv[i];
        const ScreenVertex& q = sv[(i + 1) % count];
        area +=
            static_cast<double>(p.x) * static_cast<double>(q.y) - static_cast<double>(q.x) * static_cast<double>(p.y);
    }
    if (area == 0.0) return;
    // Positive area is clockwise on screen (y grows downwards).
    if (ctx.cull == D3DCULL_CCW && area < 0.0) return;
    if (ctx.cull == D3DCULL_CW && area > 0.0) return;
    for (int i = 0; i < count; ++i) {
        const ClipVertex& v = poly[i];
        ScreenVertex& s = sv[i];
        s.z = v.hz * s.rhw;
        for (int k = 0; k < attributes; ++k) s.attr[k] = v.attr[k] * s.rhw;
    }
    // Fans the convex polygon from corner 0. With culling off the area may be negative, and
    // swapping two corners then gives EmitTriangle the order it needs.
    for (int i = 1; i + 1 < count; ++i) {
        if (area > 0.0)
            EmitTriangle(ctx, sv[0], sv[i], sv[i + 1], sink);
        else
            EmitTriangle(ctx, sv[0], sv[i + 1], sv[i], sink);
    }
}

bool TriangleFacesViewer(const SetupContext& ctx, const ClipVertex& a, const ClipVertex& b, const ClipVertex& c) {
    if (ctx.cull != D3DCULL_CW && ctx.cull != D3DCULL_CCW) return true;
    // The winding of the part in front of the eye plane.
    const ClipVertex* in[3] = {&a, &b, &c};
    // Cutting a triangle with a single plane leaves at most four corners.
    double xs[4], ys[4];
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        const ClipVertex& p = *in[i];
        const ClipVertex& q = *in[(i + 1) % 3];
        const float dp = p.w - kMinClipW, dq = q.w - kMinClipW;
        if (dp >= 0.0f) {
            xs[count] = static_cast<double>(p.hx) / p.w;
            ys[count++] = static_cast<double>(p.hy) / p.w;
        }
        if ((dp >= 0.0f) != (dq >= 0.0f) && count < 4) {
            const float t = dp / (dp - dq);
            const double w = p.w + (q.w - p.w) * t;
            xs[count] = (p.hx + (q.hx - p.hx) * t) / w;
            ys[count++] = (p.hy + (q.hy - p.hy) * t) / w;
        }
    }
    double area = 0.0;
    for (int i = 0; i < count; ++i) area += xs[i] * ys[(i + 1) % count] - xs[(i + 1) % count] * ys[i];
    // Also reached with no corners at all, when the triangle is wholly behind the eye plane.
    if (!(area != 0.0)) return false;
    return ctx.cull == D3DCULL_CCW ? area > 0.0 : area < 0.0;
}

}  // namespace raster::detail
