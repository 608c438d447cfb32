// Vertex stage: flexible vertex formats, world/view/projection, lighting with material and ambient, and the
// viewport mapping into homogeneous screen coordinates.
#include <cmath>
#include <cstring>

#include "platform/pipeline/matrix.h"
#include "platform/raster/raster_internal.h"

namespace raster::detail {
namespace {

// Turns raw vertices of a flexible format into ClipVertex records with homogeneous screen
// positions, colours, fog and texture coordinates. ParseFvf must run first, because its offsets
// and stride steer every read of vertex memory. ProcessVertices then builds one VertexContext for
// the call, with matrices and lights already in view space, and takes each vertex through placing,
// optional lighting, fog and coordinates. Vectors are rows multiplied from the left, so
// translations sit in a matrix's fourth row. The attribute slots written must match the offsets in
// the DrawProgram.
struct Vec3 {
    float x, y, z;
};

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero vector comes back unchanged instead of being divided by its length.
Vec3 Normalize(Vec3 v) {
    const float len2 = Dot(v, v);
    return len2 > 0.0f ? v * (1.0f / std::sqrt(len2)) : v;
}

struct Colour {
    float r, g, b, a;
};

using pipeline::Multiply;

// Normals go through the inverse transpose of the upper 3 × 3 (the cofactors over the determinant).
void NormalMatrix(const D3DMATRIX& m, float n[3][3]) {
    const float a[3][3] = {{m._11, m._12, m._13}, {m._21, m._22, m._23}, {m._31, m._32, m._33}};
    float det = 0.0f;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Taking the indices in cyclic order gives each cofactor its sign, so no alternating
            // factor is needed.
            const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            n[i][j] = a[i1][j1] * a[i2][j2] - a[i1][j2] * a[i2][j1];
        }
    det = a[0][0] * n[0][0] + a[0][1] * n[0][1] + a[0][2] * n[0][2];
    // For a matrix without a usable inverse the plain cofactors remain. With scales (2, 1, 1) the
    // cofactors are (1, 2, 2), the determinant is 2 and normals are scaled by (0.5, 1, 1).
    const float inv = (det != 0.0f && std::isfinite(det)) ? 1.0f / det : 1.0f;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) n[i][j] *= inv;
}

Colour FromArgb(DWORD c) {
    return {((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f, ((c >> 24) & 255) / 255.0f};
}
Colour FromValue(const D3DCOLORVALUE& c) { return {c.r, c.g, c.b, c.a}; }

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// A light prepared once per draw. cosTheta and cosPhi are cosines of half the cone angles, ready
// to compare with a dot product.
struct ViewLight {
    D3DLIGHTTYPE type;
    Colour diffuse, specular, ambient;
    Vec3 position, direction;  // view space; direction towards the light for directional lights
    float range, att0, att1, att2, cosTheta, cosPhi, falloff;
};

// Copied with memcpy because vertex memory need not be aligned for a float.
float ReadFloat(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}
DWORD ReadDword(const uint8_t* p) {
    DWORD d;
    std::memcpy(&d, p, sizeof d);
    return d;
}

}  // namespace

// Works out where each part of a vertex lies by adding sizes in the fixed order of the format.
// Returns 0 for a combination it does not accept, and the layout must not be used then.
int ParseFvf(DWORD fvf, FvfLayout& l) {
    l = FvfLayout{};
    const DWORD pos = fvf & D3DFVF_POSITION_MASK;
    int offset;
    if (pos == D3DFVF_XYZ) {
        offset = 12;
    } else if (pos == D3DFVF_XYZRHW) {
        offset = 16;
        l.pretransformed = true;
    } else if (pos >= 0x6) {
        // Position codes rise by 2 for each extra weight: 0x6 has one and ends at byte 16, 0xE has
        // five and ends at byte 32.
        offset = 12 + 4 * static_cast<int>((pos - 4) / 2);  // blend weights are skipped
    } else {
        return 0;
    }
    if (fvf & D3DFVF_NORMAL) {
        // A pretransformed vertex skips lighting, and a normal with it is refused.
        if (l.pretransformed) return 0;
        l.normal = offset;
        offset += 12;
    }
    // The reserved field is not read but still takes up four bytes, so later offsets must step
    // over it.
    if (fvf & D3DFVF_RESERVED1) offset += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        l.diffuse = offset;
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        l.specular = offset;
        offset += 4;
    }
    l.texCount = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    if (l.texCount > 8) return 0;
    for (int i = 0; i < l.texCount; ++i) {
        // Two bits per set, from bit 16 up, give its size in a coded order: 0 means two floats, 1
        // three, 2 four and 3 one.
        static constexpr int kFloats[4] = {2, 3, 4, 1};
        l.tex[i] = offset;
        l.texFloats[i] = kFloats[(fvf >> (16 + 2 * i)) & 3];
        offset += 4 * l.texFloats[i];
    }
    // Vertices are taken as tightly packed, so the end of the last part is the distance to the
    // next vertex.
    l.stride = offset;
    return 1;
}

// Returns the share of the vertex's own colour that remains: 1 is no fog and 0 is full fog.
float FogFactor(DWORD mode, float distance, float start, float end, float density) {
    float f = 1.0f;
    switch (mode) {
        // From 10 to 50, a distance of 20 gives 30 / 40 = 0.75. When both ends are equal, fog
        // becomes a step at that distance, which avoids dividing by zero.
        case D3DFOG_LINEAR: f = end != start ? (end - distance) / (end - start) : (distance < end ? 1.0f : 0.0f); break;
        case D3DFOG_EXP: f = std::exp(-distance * density); break;
        case D3DFOG_EXP2: {
            const float t = distance * density;
            f = std::exp(-t * t);
            break;
        }
        default: break;
    }
    return f >= 0.0f ? (f <= 1.0f ? f : 1.0f) : 0.0f;  // NaN reads as full fog
}

namespace {

// A light in view space, ready for the vertex loop; false for a type that does not light.
bool ToViewSpace(const D3DLIGHT7& src, const D3DMATRIX& v, ViewLight& l) {
    // Tested before anything is written; the caller then reuses the same slot for the next light.
    if (src.dltType != D3DLIGHT_DIRECTIONAL && src.dltType != D3DLIGHT_POINT && src.dltType != D3DLIGHT_SPOT)
        return false;
    l.type = src.dltType;
    l.diffuse = FromValue(src.dcvDiffuse);
    l.specular = FromValue(src.dcvSpecular);
    l.ambient = FromValue(src.dcvAmbient);
    const D3DVECTOR p = src.dvPosition, d = src.dvDirection;
    // A position takes the translation row of the matrix, while the direction below must not.
    l.position = {p.x * v._11 + p.y * v._21 + p.z * v._31 + v._41, p.x * v._12 + p.y * v._22 + p.z * v._32 + v._42,
                  p.x * v._13 + p.y * v._23 + p.z * v._33 + v._43};
    const Vec3 dir = {d.x * v._11 + d.y * v._21 + d.z * v._31, d.x * v._12 + d.y * v._22 + d.z * v._32,
                      d.x * v._13 + d.y * v._23 + d.z * v._33};
    // Reversed to point towards the light, so that AddLight can use it as it is for directional
    // lights and compare it with the direction to the light for spots.
    l.direction = Normalize(dir) * -1.0f;
    // A range of zero or less means no practical limit.
    l.range = src.dvRange > 0.0f ? src.dvRange : D3DLIGHT_RANGE_MAX;
    l.att0 = src.dvAttenuation0;
    l.att1 = src.dvAttenuation1;
    l.att2 = src.dvAttenuation2;
    // The angles cover the full width of the cones, and the test is made from the axis, hence the
    // half.
    l.cosTheta = std::cos(src.dvTheta * 0.5f);
    l.cosPhi = std::cos(src.dvPhi * 0.5f);
    l.falloff = src.dvFalloff;
    return true;
}

// What every vertex of a draw shares: the viewport mapping, the matrices, the lights in view space.
struct VertexContext {
    // The key, values, program and layout are held by reference and must outlive the context.
    VertexContext(const pipeline::FixedFunction& ff, const DrawProgram& p, const FvfLayout& l)
        : key(ff.key), values(ff.vertex), program(p), layout(l) {
        const pipeline::VertexValues& s = ff.vertex;
        const D3DVIEWPORT7& vp = ff.pixel.viewport;
        // In samples when supersampled: the viewport scaled, each pixel's samples around its centre.
        halfW = vp.dwWidth * 0.5f * p.sampleScale;
        // The mapping is doubled along with the samples: a height of 480 at a scale of 2 gives a
        // half height of 480 samples.
        halfH = vp.dwHeight * 0.5f * p.sampleScale;
        centreX = vp.dwX * p.sampleScale + halfW + p.sampleOffset;
        centreY = vp.dwY * p.sampleScale + halfH + p.sampleOffset;
        minZ = vp.dvMinZ;
        rangeZ = vp.dvMaxZ - vp.dvMinZ;
        // Without a normal there is nothing to light by, so such vertices keep their own colours
        // even when lighting is on.
        lit = !l.pretransformed && l.normal >= 0 && key.lighting;
        for (int i = 0; i < p.coordCount; ++i) {
            const DWORD g = p.coords[i].generate;
            if (g != D3DTSS_TCI_PASSTHRU) generatesPosition = true;
            if (g == D3DTSS_TCI_CAMERASPACENORMAL || g == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR)
                generatesNormal = l.normal >= 0;
        }
        worldView = Multiply(s.world, s.view);
        // World comes first, then view, then projection, as row vectors require.
        wvp = Multiply(worldView, s.projection);
        ambientState = FromArgb(s.ambient);
        // The normal matrix is filled only when something reads it, so CameraNormal may be called
        // for a vertex with a normal only under one of these two conditions.
        if (lit || generatesNormal) NormalMatrix(worldView, normalM);
        if (lit) {
            // Lights that are dropped leave no gap, so lightCount can be smaller than the key's
            // count. The key's count must not exceed the size of the array.
            for (int i = 0; i < key.lightCount; ++i)
                if (ToViewSpace(s.lights[i], s.view, lights[lightCount])) ++lightCount;
        }
        normalize = key.normalize != 0;
        localViewer = key.localViewer != 0;
    }

    const pipeline::Key& key;
    const pipeline::VertexValues& values;
    const DrawProgram& program;
    const FvfLayout& layout;
    float halfW, halfH, centreX, centreY, minZ, rangeZ;
    bool generatesPosition = false, generatesNormal = false;  // camera-space texture coordinates
    bool lit, normalize, localViewer;
    D3DMATRIX worldView, wvp;
    float normalM[3][3];
    ViewLight lights[kMaxActiveLights];
    int lightCount = 0;
    Colour ambientState;
};

// The position in homogeneous screen space, and the clip-space z the near and far planes test.
void PlaceVertex(const VertexContext& ctx, const uint8_t* src, Vec3 p, ClipVertex& o) {
    const float x = p.x, y = p.y, z = p.z;
    if (ctx.layout.pretransformed) {
        const float rhw = ReadFloat(src + 12);
        // An rhw that is zero, negative, infinite or NaN is replaced by a w of 1, so the later
        // division stays valid.
        const float w = (rhw > 0.0f && std::isfinite(rhw)) ? 1.0f / rhw : 1.0f;
        const float sx = ctx.program.sampleScale == 1.0f ? x : x * ctx.program.sampleScale + ctx.program.sampleOffset;
        const float sy = ctx.program.sampleScale == 1.0f ? y : y * ctx.program.sampleScale + ctx.program.sampleOffset;
        // Multiplied by w because SetupTriangle divides by it again: x = 100 with rhw = 0.5 gives
        // w = 2 and hx = 200, which projects back to 100.
        o.hx = sx * w;
        o.hy = sy * w;
        o.hz = z * w;
        o.w = w;
        // Zero satisfies 0 <= z <= w, the clip range of Direct3D, for the positive w chosen above.
        o.zc = 0.0f;
        return;
    }
    const D3DMATRIX& m = ctx.wvp;
    const float cx = x * m._11 + y * m._21 + z * m._31 + m._41;
    const float cy = x * m._12 + y * m._22 + z * m._32 + m._42;
    const float cz = x * m._13 + y * m._23 + z * m._33 + m._43;
    const float cw = x * m._14 + y * m._24 + z * m._34 + m._44;
    // The viewport mapping is applied before the division by w, so its centre is multiplied by w.
    // Clipping can then work linearly on these values, even where w is zero or negative.
    o.hx = cx * ctx.halfW + cw * ctx.centreX;
    // Clip-space y points up and screen y points down, hence the minus sign.
    o.hy = -cy * ctx.halfH + cw * ctx.centreY;
    // After the division this is minZ + (cz / cw) * rangeZ, the depth within the viewport's range.
    o.hz = ctx.minZ * cw + cz * ctx.rangeZ;
    o.w = cw;
    o.zc = cz;
}

// The vertex's position in camera space.
Vec3 CameraPosition(const VertexContext& ctx, Vec3 p) {
    const D3DMATRIX& m = ctx.worldView;
    return {p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
            p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43};
}

// The vertex's normal in camera space, of unit length only with NORMALIZENORMALS; none without a normal.
Vec3 CameraNormal(const VertexContext& ctx, const uint8_t* src) {
    const int at = ctx.layout.normal;
    // The layout is tested first because normalM may be unset for vertices that have no normal.
    if (at < 0) return {0, 0, 0};
    const float nx = ReadFloat(src + at), ny = ReadFloat(src + at + 4), nz = ReadFloat(src + at + 8);
    const float(&normalM)[3][3] = ctx.normalM;
    const Vec3 n = {nx * normalM[0][0] + ny * normalM[1][0] + nz * normalM[2][0],
                    nx * normalM[0][1] + ny * normalM[1][1] + nz * normalM[2][1],
                    nx * normalM[0][2] + ny * normalM[1][2] + nz * normalM[2][2]};
    return ctx.normalize ? Normalize(n) : n;
}

// The unit vector from a camera-space point towards the eye: the eye at the origin with LOCALVIEWER, else
// infinitely far back along the view axis.
Vec3 ToEye(const VertexContext& ctx, Vec3 pv) { return ctx.localViewer ? Normalize(pv * -1.0f) : Vec3{0, 0, -1}; }

// The sums of every light's ambient, diffuse and specular at a view-space point `pv` with normal `n`.
struct LightSums {
    // The ambient sum has no starting value of its own; LightVertex seeds it with the scene's
    // ambient colour.
    Colour amb, dif{0, 0, 0, 0}, spe{0, 0, 0, 0};
};

// Adds one light to the sums. The early returns are ordered: range and cone remove the light
// entirely, a surface turned away still receives its ambient part, and specular is added only for
// surfaces that face the light.
void AddLight(const ViewLight& l, Vec3 pv, Vec3 n, Vec3 toEye, bool wantSpecular, float power, LightSums& sums) {
    Vec3 toLight;
    float atten = 1.0f;
    if (l.type == D3DLIGHT_DIRECTIONAL) {
        toLight = l.direction;
    } else {
        const Vec3 d = l.position - pv;
        const float dist = std::sqrt(Dot(d, d));
        if (dist > l.range) return;
        // A vertex exactly at the light has no direction to it; the zero vector then leaves it
        // with ambient at most.
        toLight = dist > 0.0f ? d * (1.0f / dist) : Vec3{0, 0, 0};
        // Factors of 1, 0.5 and 0 at a distance of 2 give a divisor of 2, so half the light
        // arrives. A divisor that is not positive leaves the light at full strength.
        const float denom = l.att0 + l.att1 * dist + l.att2 * dist * dist;
        atten = denom > 0.0f ? 1.0f / denom : 1.0f;
        if (l.type == D3DLIGHT_SPOT) {
            // rho is the cosine of the angle from the spot's axis and shrinks as the angle grows,
            // so a value at or below cosPhi is outside the outer cone.
            const float rho = Dot(toLight, l.direction);
            if (rho <= l.cosPhi) return;
            // Light fades only between the cones and is full inside the inner one. The second test
            // keeps the divisor below above zero.
            if (rho < l.cosTheta && l.cosTheta > l.cosPhi) {
                // With cosTheta 0.9, cosPhi 0.7 and rho 0.8, t is 0.5; falloff then bends this
                // straight ramp.
                const float t = (rho - l.cosPhi) / (l.cosTheta - l.cosPhi);
                atten *= l.falloff == 1.0f ? t : std::pow(t, l.falloff);
            }
        }
    }
    sums.amb.r += l.ambient.r * atten;
    sums.amb.g += l.ambient.g * atten;
    sums.amb.b += l.ambient.b * atten;
    const float ndl = Dot(n, toLight);
    if (ndl <= 0.0f) return;
    sums.dif.r += l.diffuse.r * ndl * atten;
    sums.dif.g += l.diffuse.g * ndl * atten;
    sums.dif.b += l.diffuse.b * ndl * atten;
    if (!wantSpecular) return;
    // Uses the vector halfway between light and eye instead of a reflected ray. If the two cancel
    // out, Normalize returns zero and no highlight is added.
    const float ndh = Dot(n, Normalize(toLight + toEye));
    if (ndh > 0.0f) {
        // A power of zero or less gives an even highlight wherever the dot product is positive.
        const float f = (power > 0.0f ? std::pow(ndh, power) : 1.0f) * atten;
        sums.spe.r += l.specular.r * f;
        sums.spe.g += l.specular.g * f;
        sums.spe.b += l.specular.b * f;
    }
}

// The lit colours of a vertex at model-space point `p`: material (or vertex colours where the material
// sources say so) times the lights.
void LightVertex(const VertexContext& ctx, const uint8_t* src, Vec3 p, Colour vertexDiffuse, Colour vertexSpecular,
                 Colour& diffuse, Colour& specular) {
    const D3DMATERIAL7& mat = ctx.values.material;
    const FvfLayout& layout = ctx.layout;
    // A vertex colour is used only when the format carries it; otherwise the material stands in,
    // even if the state names the vertex.
    auto source = [&](uint8_t s, const D3DCOLORVALUE& material) {
        if (s == D3DMCS_COLOR1 && layout.diffuse >= 0) return vertexDiffuse;
        if (s == D3DMCS_COLOR2 && layout.specular >= 0) return vertexSpecular;
        return FromValue(material);
    };
    const pipeline::Key& key = ctx.key;
    const Colour md = source(key.diffuseSource, mat.diffuse);
    const Colour ma = source(key.ambientSource, mat.ambient);
    const Colour ms = source(key.specularSource, mat.specular);
    const Colour me = source(key.emissiveSource, mat.emissive);
    const Vec3 pv = CameraPosition(ctx, p);
    const Vec3 n = CameraNormal(ctx, src);
    const Vec3 toEye = ToEye(ctx, pv);
    LightSums sums{ctx.ambientState};
    for (int k = 0; k < ctx.lightCount; ++k)
        AddLight(ctx.lights[k], pv, n, toEye, ctx.program.needSpecular, mat.power, sums);
    diffuse.r = Clamp01(me.r + ma.r * sums.amb.r + md.r * sums.dif.r);
    diffuse.g = Clamp01(me.g + ma.g * sums.amb.g + md.g * sums.dif.g);
    diffuse.b = Clamp01(me.b + ma.b * sums.amb.b + md.b * sums.dif.b);
    // Alpha comes from the diffuse source alone; lights do not change it.
    diffuse.a = Clamp01(md.a);
    // specular.a is left alone, so it keeps the vertex's own specular alpha that the caller put
    // there.
    specular.r = Clamp01(ms.r * sums.spe.r);
    specular.g = Clamp01(ms.g * sums.spe.g);
    specular.b = Clamp01(ms.b * sums.spe.b);
}

// Transformed vertices with a vertex fog formula: from the eye-space depth (or distance); otherwise the
// vertex's own specular alpha, as pretransformed vertices carry it.
float VertexFog(const VertexContext& ctx, Vec3 p, Colour vertexSpecular) {
    const DrawProgram& program = ctx.program;
    float fog = ctx.layout.specular >= 0 ? vertexSpecular.a : 1.0f;
    if (!ctx.layout.pretransformed && program.fogVertexMode != D3DFOG_NONE) {
        const float x = p.x, y = p.y, z = p.z;
        const D3DMATRIX& m = ctx.worldView;
        const float ex = x * m._11 + y * m._21 + z * m._31 + m._41;
        const float ey = x * m._12 + y * m._22 + z * m._32 + m._42;
        const float ez = x * m._13 + y * m._23 + z * m._33 + m._43;
        // Range fog uses the true distance from the eye, otherwise the depth alone. A point at (3,
        // 0, 4) is at 5 or at 4.
        const float d = program.fogRange ? std::sqrt(ex * ex + ey * ey + ez * ez) : ez;
        fog = FogFactor(program.fogVertexMode, d, program.fogStart, program.fogEnd, program.fogDensity);
    }
    return fog;
}

// The texture coordinates the stages read. A vertex set enters a texture matrix padded as 1-D (u, 1, 0, 0), 2-D
// (u, v, 1, 0) or 3-D (u, v, w, 1), so a 2-D set's translation is the matrix's third row; a generated vector as
// (x, y, z, 1). A set the vertices do not carry reads as (0, 0).
void WriteCoordinates(const VertexContext& ctx, const uint8_t* src, Vec3 position, ClipVertex& o) {
    const DrawProgram& program = ctx.program;
    const FvfLayout& layout = ctx.layout;
    Vec3 pv{0, 0, 0}, n{0, 0, 0};
    // The camera-space vectors are worked out once per vertex, however many coordinate sets use
    // them, and skipped when none does.
    if (ctx.generatesPosition) pv = CameraPosition(ctx, position);
    if (ctx.generatesNormal) n = CameraNormal(ctx, src);
    for (int k = 0; k < program.coordCount; ++k) {
        const CoordSource& c = program.coords[k];
        float* dst = o.attr + c.offset;
        // The common case needs no matrix and no divisor, so two floats are copied directly.
        if (c.generate == D3DTSS_TCI_PASSTHRU && !c.transform && !c.projected) {  // the set as it is
            const bool carried = c.set < layout.texCount;
            dst[0] = carried ? ReadFloat(src + layout.tex[c.set]) : 0.0f;
            dst[1] = carried && layout.texFloats[c.set] >= 2 ? ReadFloat(src + layout.tex[c.set] + 4) : 0.0f;
            continue;
        }
        // This is already the padding of a 2-D set: u and v overwrite the first two values and the
        // 1 stays in third place. The 1-D and 3-D cases are corrected after the copy.
        float in[4] = {0, 0, 1, 0};
        if (c.generate == D3DTSS_TCI_PASSTHRU) {
            if (c.set < layout.texCount) {
                const int floats = layout.texFloats[c.set];
                for (int i = 0; i < floats; ++i) in[i] = ReadFloat(src + layout.tex[c.set] + 4 * i);
                if (floats == 1) in[1] = 1.0f, in[2] = 0.0f;
                if (floats == 3) in[3] = 1.0f;
            }
        } else {
            // The camera-space position serves every generated mode except the two tested below.
            Vec3 g = pv;
            if (c.generate == D3DTSS_TCI_CAMERASPACENORMAL) {
                g = n;
            } else if (c.generate == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR) {
                const Vec3 e = ToEye(ctx, pv);
                // Mirrors the vector to the eye about the normal: 2 (e . n) n - e. With a unit
                // normal pointing straight at the eye, the result is e itself.
                g = n * (2.0f * Dot(e, n)) - e;
            }
            in[0] = g.x, in[1] = g.y, in[2] = g.z, in[3] = 1.0f;
        }
        // Starts as a copy so that an untransformed set passes through unchanged.
        float r[4] = {in[0], in[1], in[2], in[3]};
        if (c.transform) {
            const D3DMATRIX& m = ctx.values.textureTransforms[c.stage];
            r[0] = in[0] * m._11 + in[1] * m._21 + in[2] * m._31 + in[3] * m._41;
            r[1] = in[0] * m._12 + in[1] * m._22 + in[2] * m._32 + in[3] * m._42;
            r[2] = in[0] * m._13 + in[1] * m._23 + in[2] * m._33 + in[3] * m._43;
            r[3] = in[0] * m._14 + in[1] * m._24 + in[2] * m._34 + in[3] * m._44;
        }
        // The components kept: u, v (0 past the count), and the divisor of a projected block.
        const int kept = c.count > 0 ? c.count - (c.projected ? 1 : 0) : 2;
        // A projected block with a count of 3 keeps u and v and divides by r[2]; with a count of 2
        // it keeps only u and divides by r[1].
        dst[0] = r[0];
        dst[1] = kept >= 2 ? r[1] : 0.0f;
        // The divisor is stored rather than applied here, because dividing per vertex would bend
        // the interpolation across the triangle. The block needs a third slot and a count of at
        // least 1.
        if (c.projected) dst[2] = r[c.count - 1];
    }
}

}  // namespace

// Fills out[0] to out[count - 1], so `out` must have room for count entries. Returns 1 if some
// vertex has a specular colour other than black, and 0 otherwise.
int ProcessVertices(const pipeline::FixedFunction& states, const DrawProgram& program, const FvfLayout& layout,
                    const uint8_t* vertices, DWORD count, ClipVertex* out) {
    const VertexContext ctx(states, program, layout);
    float specularSum = 0.0f;
    for (DWORD i = 0; i < count; ++i) {
        // The index is widened before the multiplication so that large vertex buffers do not
        // overflow 32 bits.
        const uint8_t* src = vertices + static_cast<size_t>(i) * layout.stride;
        ClipVertex& o = out[i];
        const Vec3 position = {ReadFloat(src), ReadFloat(src + 4), ReadFloat(src + 8)};
        PlaceVertex(ctx, src, position, o);
        const Colour vertexDiffuse =
            layout.diffuse >= 0 ? FromArgb(ReadDword(src + layout.diffuse)) : Colour{1, 1, 1, 1};
        const Colour vertexSpecular =
            layout.specular >= 0 ? FromArgb(ReadDword(src + layout.specular)) : Colour{0, 0, 0, 0};
        // Unlit vertices keep these values: their own colours, or white diffuse and black specular
        // where the format has none.
        Colour diffuse = vertexDiffuse, specular = vertexSpecular;
        if (ctx.lit) LightVertex(ctx, src, position, vertexDiffuse, vertexSpecular, diffuse, specular);
        // The first seven slots are fixed, and flat shading in SetupTriangle copies exactly these.
        // All later slots are placed by the program.
        o.attr[0] = diffuse.r;
        o.attr[1] = diffuse.g;
        o.attr[2] = diffuse.b;
        o.attr[3] = diffuse.a;
        o.attr[4] = specular.r;
        o.attr[5] = specular.g;
        o.attr[6] = specular.b;
        // A negative offset means the draw does not use the value, and no slot is written for it.
        if (program.specularAlphaOffset >= 0) o.attr[program.specularAlphaOffset] = specular.a;
        // Fog gets the colour as read from the vertex, not the lit one, because its alpha may
        // carry a ready-made fog factor.
        if (program.fogOffset >= 0) o.attr[program.fogOffset] = VertexFog(ctx, position, vertexSpecular);
        // The parts are never below zero, so they cannot cancel out, and the sum is zero only when
        // all of them are.
        specularSum += specular.r + specular.g + specular.b;
        WriteCoordinates(ctx, src, position, o);
    }
    return specularSum != 0.0f;
}

}  // namespace raster::detail
