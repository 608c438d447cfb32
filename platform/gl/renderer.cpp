// Draws and clears on the GPU: the target's framebuffer, the program of the key, the values as uniform arrays,
// the vertices as they come (one streamed buffer), and the fixed-function tests and blend as GL state, set only
// where it changed.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <vector>

#include "platform/gl/gl_internal.h"
#include "platform/pipeline/matrix.h"

namespace gl {

using namespace detail;

namespace {

// ------------------------------------------------------------------------------------------------------------
// Values
// ------------------------------------------------------------------------------------------------------------
using Vec4 = float[4];

using pipeline::Multiply;

// Copies the sixteen floats in row order starting at _11, so one matrix fills four vec4s and
// out[3] receives _41 to _44, the translation row.
void Rows(const D3DMATRIX& m, Vec4* out) { std::memcpy(out, &m._11, sizeof(float) * 16); }

// An array cannot be assigned as a whole, so the four components are written one by one through
// the reference.
void Set(Vec4& v, float a, float b, float c, float d) {
    v[0] = a;
    v[1] = b;
    v[2] = c;
    v[3] = d;
}

void SetColour(Vec4& v, const D3DCOLORVALUE& c) { Set(v, c.r, c.g, c.b, c.a); }

// Splits a 0xAARRGGBB colour and stores it as r, g, b, a from 0 to 1: 0x80FF0000 becomes (1, 0, 0,
// 0.502).
void SetArgb(Vec4& v, DWORD c) {
    Set(v, ((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f, ((c >> 24) & 255) / 255.0f);
}

// The vertex values of a draw: matrices, the normal matrix (cofactors over the determinant), material, lights
// in camera space, the viewport mapping, the target's size.
void VertexValues(const pipeline::FixedFunction& ff, int targetWidth, int targetHeight, Vec4* V) {
    const pipeline::VertexValues& s = ff.vertex;
    // Direct3D multiplies row vectors from the left, so the matrices are joined in the order
    // world, view, projection.
    const D3DMATRIX worldView = Multiply(s.world, s.view);
    Rows(Multiply(worldView, s.projection), V + vu::kWvp);
    Rows(worldView, V + vu::kWorldView);
    const D3DMATRIX& m = worldView;
    const float a[3][3] = {{m._11, m._12, m._13}, {m._21, m._22, m._23}, {m._31, m._32, m._33}};
    float n[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Taking the next two rows and columns cyclically gives each cofactor its right sign
            // without a separate factor of -1. For i = 0, j = 1 the rows are 1 and 2 and the
            // columns 2 and 0.
            const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            n[i][j] = a[i1][j1] * a[i2][j2] - a[i1][j2] * a[i2][j1];
        }
    const float det = a[0][0] * n[0][0] + a[0][1] * n[0][1] + a[0][2] * n[0][2];
    // Cofactors over the determinant are the inverse transpose, which keeps normals perpendicular
    // under uneven scaling. A scale of (2, 1, 1) has cofactors (1, 2, 2) and determinant 2, which
    // gives (0.5, 1, 1). A singular or non-finite matrix keeps the bare cofactors, so nothing is
    // divided by zero.
    const float inv = (det != 0.0f && std::isfinite(det)) ? 1.0f / det : 1.0f;
    for (int i = 0; i < 3; ++i) Set(V[vu::kNormal + i], n[i][0] * inv, n[i][1] * inv, n[i][2] * inv, 0.0f);
    const D3DVIEWPORT7& vp = ff.pixel.viewport;
    const float halfW = vp.dwWidth * 0.5f, halfH = vp.dwHeight * 0.5f;
    // Half the size and then the centre, in pixels: a 640 × 480 viewport at (0, 0) gives (320,
    // 240, 320, 240).
    Set(V[vu::kViewport], halfW, halfH, vp.dwX + halfW, vp.dwY + halfH);
    // The depth range goes as start and length, the target's size as reciprocals. Both target
    // dimensions must therefore be above zero.
    Set(V[vu::kDepthMap], vp.dvMinZ, vp.dvMaxZ - vp.dvMinZ, 1.0f / targetWidth, 1.0f / targetHeight);
    SetColour(V[vu::kMatDiffuse], s.material.diffuse);
    SetColour(V[vu::kMatAmbient], s.material.ambient);
    SetColour(V[vu::kMatSpecular], s.material.specular);
    SetColour(V[vu::kMatEmissive], s.material.emissive);
    // The material's power shares this vec4 with the fog's start, end and density, which
    // PixelValues also puts in P, so both stages can have them.
    Set(V[vu::kFogPower], s.material.power, ff.pixel.fogStart, ff.pixel.fogEnd, ff.pixel.fogDensity);
    SetArgb(V[vu::kAmbient], s.ambient);
    for (DWORD st = 0; st < D3DMAX_TEXTURE_STAGES; ++st) Rows(s.textureTransforms[st], V + vu::kTexTransform + 4 * st);
    const D3DMATRIX& view = s.view;
    // Lights are packed from index 0 up to the key's count, capped at the room V has. Slots past
    // the count keep what an earlier draw left there, so the count in the key has to decide how
    // many are read.
    for (int i = 0; i < ff.key.lightCount && i < pipeline::kMaxActiveLights; ++i) {
        const D3DLIGHT7& l = s.lights[i];
        Vec4* L = V + vu::kLights + vu::kLightVec4s * i;
        SetColour(L[0], l.dcvDiffuse);
        SetColour(L[1], l.dcvSpecular);
        SetColour(L[2], l.dcvAmbient);
        const D3DVECTOR p = l.dvPosition, d = l.dvDirection;
        // A position takes the view's translation row (_41 to _43). The fourth component carries
        // the range, and a range of zero or less, or NaN, becomes the largest range Direct3D
        // allows.
        Set(L[3], p.x * view._11 + p.y * view._21 + p.z * view._31 + view._41,
            p.x * view._12 + p.y * view._22 + p.z * view._32 + view._42,
            p.x * view._13 + p.y * view._23 + p.z * view._33 + view._43,
            l.dvRange > 0.0f ? l.dvRange : D3DLIGHT_RANGE_MAX);
        // A direction goes through the upper 3 × 3 part alone, since moving the camera must not
        // turn it.
        float dir[3] = {d.x * view._11 + d.y * view._21 + d.z * view._31,
                        d.x * view._12 + d.y * view._22 + d.z * view._32,
                        d.x * view._13 + d.y * view._23 + d.z * view._33};
        const float len2 = dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2];
        // The negative factor both normalises the vector and turns it round, so it points towards
        // the light: (0, 0, 2) has scale -0.5 and becomes (0, 0, -1). A zero vector skips the
        // square root and the division, and stays zero.
        const float scale = len2 > 0.0f ? -1.0f / std::sqrt(len2) : -1.0f;
        // Types that do not light are drawn as none: the device packs only lights it knows.
        const float type = l.dltType == D3DLIGHT_POINT ? 1.0f : l.dltType == D3DLIGHT_SPOT ? 2.0f : 0.0f;
        Set(L[4], dir[0] * scale, dir[1] * scale, dir[2] * scale, type);
        Set(L[5], l.dvAttenuation0, l.dvAttenuation1, l.dvAttenuation2, 0.0f);
        // The cone angles are full angles, so the cosine is taken of half of each. A theta of 90
        // degrees gives cos 45 degrees, about 0.707.
        Set(L[6], std::cos(l.dvTheta * 0.5f), std::cos(l.dvPhi * 0.5f), l.dvFalloff, 0.0f);
        // The type written above is 0 both for directional lights and for unknown ones, so the
        // unknown ones have to be silenced by their colours.
        if (l.dltType != D3DLIGHT_DIRECTIONAL && l.dltType != D3DLIGHT_POINT && l.dltType != D3DLIGHT_SPOT) {
            // A light of no known type adds nothing.
            Set(L[0], 0, 0, 0, 0);
            Set(L[1], 0, 0, 0, 0);
            Set(L[2], 0, 0, 0, 0);
        }
    }
}

// Fills P up to the stage values; the rows from kSize on belong to TextureSizes. DrawHere calls
// both before it uploads the array.
void PixelValues(const pipeline::FixedFunction& ff, Vec4* P) {
    const pipeline::PixelValues& v = ff.pixel;
    SetArgb(P[pu::kFactor], v.textureFactor);
    SetArgb(P[pu::kFogColour], v.fogColour);
    // The fog colour's alpha slot is reused for the alpha test's reference, so this must follow
    // SetArgb, which writes that slot too. The number is stored as it is, not divided by 255 as
    // the colours are.
    P[pu::kFogColour][3] = static_cast<float>(v.alphaRef);
    Set(P[pu::kFog], v.fogStart, v.fogEnd, v.fogDensity, 0.0f);
    for (DWORD st = 0; st < D3DMAX_TEXTURE_STAGES; ++st) {
        const pipeline::StageValues& s = v.stages[st];
        Set(P[pu::kBump + st], s.bumpMatrix[0], s.bumpMatrix[1], s.bumpMatrix[2], s.bumpMatrix[3]);
        Set(P[pu::kStage + st], s.lumScale, s.lumOffset, s.lodBias, 0.0f);
    }
}

// The size of each stage's largest level, for the level of detail.
void TextureSizes(const TextureChain* const textures[D3DMAX_TEXTURE_STAGES], Vec4* P) {
    // A stage with no chain, or with an empty one, gets a size of 1 × 1, so the shader is not
    // handed a zero size.
    for (DWORD st = 0; st < D3DMAX_TEXTURE_STAGES; ++st) {
        const TextureChain* t = textures[st];
        Set(P[pu::kSize + st], t && t->levelCount ? static_cast<float>(t->levels[0].width) : 1.0f,
            t && t->levelCount ? static_cast<float>(t->levels[0].height) : 1.0f, 0.0f, 0.0f);
    }
}

// ------------------------------------------------------------------------------------------------------------
// GL state
// ------------------------------------------------------------------------------------------------------------
GLenum Compare(DWORD f) {
    // Both APIs list the eight comparisons in the same order without gaps, so an offset is enough:
    // D3DCMP_LESSEQUAL is 4, three past D3DCMP_NEVER, and GL_NEVER + 3 is GL_LEQUAL. A value
    // outside the range passes everything.
    return (f >= D3DCMP_NEVER && f <= D3DCMP_ALWAYS) ? GL_NEVER + (f - D3DCMP_NEVER) : GL_ALWAYS;
}

GLenum StencilOp(DWORD op) {
    switch (op) {
        case D3DSTENCILOP_ZERO: return GL_ZERO;
        case D3DSTENCILOP_REPLACE: return GL_REPLACE;
        // The names cross over here: GL_INCR and GL_DECR stop at the ends of the range like
        // Direct3D's SAT operations, while Direct3D's plain INCR and DECR wrap round and need the
        // _WRAP forms.
        case D3DSTENCILOP_INCRSAT: return GL_INCR;
        case D3DSTENCILOP_DECRSAT: return GL_DECR;
        case D3DSTENCILOP_INVERT: return GL_INVERT;
        case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
        case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
        default: return GL_KEEP;
    }
}

// A blend factor; `destAlpha` false reads the destination's alpha as 1 (a target without alpha).
GLenum BlendFactor(DWORD f, bool destAlpha) {
    switch (f) {
        case D3DBLEND_ZERO: return GL_ZERO;
        case D3DBLEND_ONE: return GL_ONE;
        case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
        case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
        // The two BOTH values act as their plain source factors here. The destination factor they
        // imply is put in by FixedState before it calls this.
        case D3DBLEND_SRCALPHA:
        case D3DBLEND_BOTHSRCALPHA: return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA:
        case D3DBLEND_BOTHINVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_DESTALPHA: return destAlpha ? GL_DST_ALPHA : GL_ONE;
        case D3DBLEND_INVDESTALPHA: return destAlpha ? GL_ONE_MINUS_DST_ALPHA : GL_ZERO;
        case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
        case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
        // The factor is the smaller of source alpha and one minus destination alpha. With
        // destination alpha read as 1 that is zero.
        case D3DBLEND_SRCALPHASAT: return destAlpha ? GL_SRC_ALPHA_SATURATE : GL_ZERO;
        default: return GL_ONE;
    }
}

// GL state as last set, so a draw sets only what differs.
struct State {
    // False until the first FixedState has run. Until then the setters that test it call GL
    // whatever the cache holds. The starting values of the tests, masks and functions below are
    // OpenGL's own defaults, so one that the first draw has no need to set is still described
    // correctly.
    bool known = false;
    GLuint framebuffer = 0, program = 0;
    GLint viewport[4] = {}, scissor[4] = {};
    bool depthTest = false, depthMask = true, stencilTest = false, blend = false, cull = false, depthClamp = false,
         clip = false;
    GLenum depthFunc = GL_LESS, cullFace = GL_BACK, polygonMode = GL_FILL;
    GLenum blendSrc = GL_ONE, blendDst = GL_ZERO;
    GLenum stencilFunc = GL_ALWAYS, stencilFail = GL_KEEP, stencilZFail = GL_KEEP, stencilPass = GL_KEEP;
    GLint stencilRef = 0;
    GLuint stencilReadMask = ~0u, stencilWriteMask = ~0u;
    bool colourMask[4] = {true, true, true, true};
    bool scissorTest = false;
    // Texture units: what is bound, valid while the residency's epoch is the one seen.
    GLuint unitTexture[D3DMAX_TEXTURE_STAGES] = {}, unitSampler[D3DMAX_TEXTURE_STAGES] = {};
    GLenum activeUnit = GL_TEXTURE0;
    // Starts at a value meant to differ from the residency's counter, so the first draw takes the
    // unit bindings as unknown.
    unsigned epoch = ~0u;
    // The array buffer binding is kept apart from the vertex array because OpenGL does not store
    // it in the vertex array object, whereas the element buffer binding is stored there.
    GLuint vertexArray = 0, arrayBuffer = 0;
};

// One context, one state: every renderer (device) shares it.
State& SharedState() {
    static State state;
    return state;
}

// Switches a capability if the cache is not valid yet or disagrees, and writes the new value back
// through `current`, which must be the State field that belongs to `cap`.
void Enable(GLenum cap, bool on, bool& current, bool known) {
    if (known && current == on) return;
    on ? glEnable(cap) : glDisable(cap);
    current = on;
}

// A sampler's states: whole words, so no padding takes part in the comparison.
struct Sampling {
    DWORD mag, min, mip, u, v, border;
    // The order given by memcmp has no meaning as numbers, but it is a consistent one, and that is
    // what std::map needs. Two samplings are the same key when all six words match.
    bool operator<(const Sampling& o) const { return std::memcmp(this, &o, sizeof *this) < 0; }
};
// Padding would hold unspecified bytes, and equal samplings could then compare as different and
// make sampler after sampler.
static_assert(sizeof(Sampling) == 6 * sizeof(DWORD));

GLenum Address(DWORD a, bool border) {
    switch (a) {
        case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
        case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
        // Without border support the nearest thing is the edge texel, and GL_CLAMP_TO_BORDER must
        // not reach a context that does not know it.
        case D3DTADDRESS_BORDER: return border ? GL_CLAMP_TO_BORDER : GL_CLAMP_TO_EDGE;
        default: return GL_REPEAT;
    }
}

GLenum PrimitiveMode(D3DPRIMITIVETYPE type) {
    switch (type) {
        case D3DPT_POINTLIST: return GL_POINTS;
        case D3DPT_LINELIST: return GL_LINES;
        case D3DPT_LINESTRIP: return GL_LINE_STRIP;
        case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
        case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
        // Only the fan is left for the default, since DrawHere has already turned away types
        // outside the Direct3D range.
        default: return GL_TRIANGLE_FAN;
    }
}

}  // namespace

struct Renderer::Impl {
    // Filled by Ready on the context's thread at the first draw or clear. Before that all of its
    // flags are false.
    Features features;
    // A non-zero vertexBuffer also marks the renderer as set up: Ready, ~Impl and ~Renderer test
    // it to learn whether there are GL objects.
    GLuint vertexBuffer = 0, indexBuffer = 0;
    std::map<DWORD, GLuint> vertexArrays;  // one for each vertex format drawn, its attributes set once
    State& state = SharedState();
    std::map<Sampling, GLuint> samplers;
    Vec4 vertexValues[vu::kCount] = {};
    Vec4 pixelValues[pu::kCount] = {};
    std::vector<GLuint> expanded;  // flat-shaded strips and fans as lists

    // Must run on the context's thread once buffers exist. Deleting a bound object resets its
    // binding to 0 and frees its name for reuse, so the shared state has to forget it; otherwise
    // another renderer given the same name would skip a bind it needs.
    ~Impl() {
        if (!vertexBuffer) return;
        for (auto& [fvf, id] : vertexArrays) {
            if (state.vertexArray == id) state.vertexArray = 0;
            glDeleteVertexArrays(1, &id);
        }
        if (state.arrayBuffer == vertexBuffer) state.arrayBuffer = 0;
        glDeleteBuffers(1, &vertexBuffer);
        glDeleteBuffers(1, &indexBuffer);
        LiveObjects().buffers -= 2;
        for (auto& [key, id] : samplers) {
            for (GLuint& bound : state.unitSampler)  // a deleted sampler is unbound from every unit
                if (bound == id) bound = 0;
            glDeleteSamplers(1, &id);
        }
        LiveObjects().samplers -= static_cast<long long>(samplers.size());
    }

    // Makes the buffers at the first use, and sets the context-wide conventions that no other code
    // here changes: first-vertex provoking, depth from 0 to 1, and tightly packed uploads. Later
    // calls return at the second line.
    bool Ready() {
        if (!Context().available) return false;
        if (vertexBuffer) return true;
        features = Features::Of(Context());
        glGenBuffers(1, &vertexBuffer);
        glGenBuffers(1, &indexBuffer);
        LiveObjects().buffers += 2;
        if (features.provokingFirst) glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        if (features.clipControl) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        return true;
    }

    GLuint SamplerFor(const Sampling& s) {
        auto it = samplers.find(s);
        if (it != samplers.end()) return it->second;
        GLuint id = 0;
        glGenSamplers(1, &id);
        ++LiveObjects().samplers;
        const bool magLinear = s.mag != D3DTFG_POINT, minLinear = s.min != D3DTFN_POINT;
        // Direct3D keeps the filter inside a level and the filter between levels apart, while
        // OpenGL joins them in one value. Linear min with point mip becomes
        // GL_LINEAR_MIPMAP_NEAREST; with no mip filter the plain GL_LINEAR or GL_NEAREST stays and
        // the largest level alone is sampled.
        GLenum min = minLinear ? GL_LINEAR : GL_NEAREST;
        if (s.mip == D3DTFP_POINT) min = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        if (s.mip == D3DTFP_LINEAR) min = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(min));
        glSamplerParameteri(id, GL_TEXTURE_WRAP_S, static_cast<GLint>(Address(s.u, features.borderColour)));
        glSamplerParameteri(id, GL_TEXTURE_WRAP_T, static_cast<GLint>(Address(s.v, features.borderColour)));
        if (features.borderColour && (s.u == D3DTADDRESS_BORDER || s.v == D3DTADDRESS_BORDER)) {
            Vec4 c;
            SetArgb(c, s.border);
            glSamplerParameterfv(id, GL_TEXTURE_BORDER_COLOR, c);
        }
        samplers.emplace(s, id);
        return id;
    }

    void Framebuffer(const BoundTarget& t) {
        // The framebuffer is noted without a GL call, while the viewport is compared first. It
        // covers the whole target, because the Direct3D viewport goes to the shader as values and
        // to GL as the scissor.
        state.framebuffer = t.framebuffer;  // BindTarget bound it
        const GLint vp[4] = {0, 0, t.width, t.height};
        if (!state.known || std::memcmp(vp, state.viewport, sizeof vp) != 0) {
            glViewport(0, 0, t.width, t.height);
            std::memcpy(state.viewport, vp, sizeof vp);
        }
    }

    // The scissor: the viewport inside the target (rows as in memory: OpenGL's window y is the row).
    void Scissor(const D3DVIEWPORT7& vp, const BoundTarget& t, long x0, long y0, long x1, long y1) {
        // The box is cut to the viewport and then to the target. With a 640 wide target and a
        // viewport at 100 that is 200 wide, 0 to 640 becomes 100 to 300. The inner minimum holds a
        // viewport that starts beyond the target at its edge.
        x0 = std::max<long>(x0, std::min<long>(vp.dwX, t.width));
        y0 = std::max<long>(y0, std::min<long>(vp.dwY, t.height));
        x1 = std::min<long>({x1, static_cast<long>(vp.dwX) + static_cast<long>(vp.dwWidth), t.width});
        y1 = std::min<long>({y1, static_cast<long>(vp.dwY) + static_cast<long>(vp.dwHeight), t.height});
        // glScissor refuses negative sizes, so a box that misses the viewport becomes an empty
        // one. ClearHere reads the cached size to skip such boxes.
        const GLint box[4] = {static_cast<GLint>(x0), static_cast<GLint>(y0), static_cast<GLint>(std::max(0L, x1 - x0)),
                              static_cast<GLint>(std::max(0L, y1 - y0))};
        if (!state.known || std::memcmp(box, state.scissor, sizeof box) != 0) {
            glScissor(box[0], box[1], box[2], box[3]);
            std::memcpy(state.scissor, box, sizeof box);
        }
    }

    void ColourMask(bool r, bool g, bool b, bool a) {
        const bool m[4] = {r, g, b, a};
        if (state.known && std::memcmp(m, state.colourMask, sizeof m) == 0) return;
        glColorMask(r, g, b, a);
        std::memcpy(state.colourMask, m, sizeof m);
    }

    // Binds the vertex array of the format, made with its attributes on first use (the buffers are the
    // renderer's own, filled again at every draw).
    void VertexArray(DWORD fvf) {
        auto it = vertexArrays.find(fvf);
        if (it != vertexArrays.end()) {
            if (state.vertexArray != it->second) glBindVertexArray(state.vertexArray = it->second);
            return;
        }
        GLuint id = 0;
        glGenVertexArrays(1, &id);
        vertexArrays.emplace(fvf, id);
        glBindVertexArray(state.vertexArray = id);
        // glVertexAttribPointer records the array buffer bound at that moment, and the element
        // buffer binding becomes part of the vertex array itself. Both must be bound before the
        // attributes are set, and with the new vertex array current.
        glBindBuffer(GL_ARRAY_BUFFER, state.arrayBuffer = vertexBuffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        const bool pretransformed = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
        const DWORD pos = fvf & D3DFVF_POSITION_MASK;
        // Blended positions carry one more float for each step of 2 in the position code: code 6
        // gives 12 + 4 × 1 = 16 bytes, code 8 gives 20. The weights are stepped over, not passed
        // on as an attribute.
        int offset = pretransformed ? 16 : (pos == D3DFVF_XYZ ? 12 : 12 + 4 * static_cast<int>((pos - 4) / 2));
        struct Attribute {
            int size, offset;
            GLenum type;
            bool normalised;
        } attributes[12];
        bool used[12] = {};
        attributes[0] = {pretransformed ? 4 : 3, 0, GL_FLOAT, false};
        used[0] = true;
        if (fvf & D3DFVF_NORMAL) {
            attributes[1] = {3, offset, GL_FLOAT, false};
            used[1] = !pretransformed;
            offset += 12;
        }
        // Four bytes that lie in the vertex but feed no attribute; leaving them out would shift
        // all that follows.
        if (fvf & D3DFVF_RESERVED1) offset += 4;
        if (fvf & D3DFVF_DIFFUSE) {
            // A D3DCOLOR lies in memory as blue, green, red, alpha, and the four bytes reach the
            // shader in that order, scaled to 0 to 1.
            attributes[2] = {4, offset, GL_UNSIGNED_BYTE, true};
            used[2] = true;
            offset += 4;
        }
        if (fvf & D3DFVF_SPECULAR) {
            attributes[3] = {4, offset, GL_UNSIGNED_BYTE, true};
            used[3] = true;
            offset += 4;
        }
        const int sets = std::min(8, static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT));
        for (int i = 0; i < sets; ++i) {
            static constexpr int kFloats[4] = {2, 3, 4, 1};
            // Two bits for each set, from bit 16 up, code its size, and code 0 means the usual two
            // floats. Bits 18 and 19 holding 1 make set 1 three floats, or 12 bytes.
            const int floats = kFloats[(fvf >> (16 + 2 * i)) & 3];
            attributes[4 + i] = {floats, offset, GL_FLOAT, false};
            used[4 + i] = true;
            offset += 4 * floats;
        }
        for (GLuint i = 0; i < 12; ++i) {
            if (!used[i]) continue;  // off in a new vertex array
            glEnableVertexAttribArray(i);
            // By now `offset` has passed over all the fields, so it is the vertex's full size and
            // serves as the stride. It has to agree with the stride DrawHere works out for the
            // upload.
            glVertexAttribPointer(i, attributes[i].size, attributes[i].type, attributes[i].normalised, offset,
                                  reinterpret_cast<const void*>(static_cast<uintptr_t>(attributes[i].offset)));
        }
    }

    // Tests, blend, cull and fill as the key says.
    void FixedState(const pipeline::FixedFunction& ff, const BoundTarget& t, bool pretransformed) {
        const pipeline::Key& k = ff.key;
        const bool known = state.known;
        // OpenGL writes no depth while the test is off, so a comparison that lets everything
        // through still needs the test when depth is to be written. Without the write it has no
        // effect and is left off.
        const bool depthTest = t.depth && k.zEnable && !(k.zFunc == D3DCMP_ALWAYS && !k.zWrite);
        Enable(GL_DEPTH_TEST, depthTest, state.depthTest, known);
        if (depthTest) {
            const GLenum f = Compare(k.zFunc);
            if (!known || f != state.depthFunc) glDepthFunc(state.depthFunc = f);
            const bool mask = k.zWrite != 0;
            if (!known || mask != state.depthMask) glDepthMask(state.depthMask = mask);
        }
        const bool stencil = t.stencilBits > 0 && k.stencil;
        Enable(GL_STENCIL_TEST, stencil, state.stencilTest, known);
        if (stencil) {
            // The reference and both masks are cut to the bits the buffer has: 8 stencil bits give
            // a maximum of 255, so a mask of 0xFFFFFFFF becomes 0xFF.
            const GLuint max = (1u << t.stencilBits) - 1u;
            const GLenum f = Compare(k.stencilFunc);
            const GLint ref = static_cast<GLint>(ff.pixel.stencilRef & max);
            const GLuint readMask = ff.pixel.stencilMask & max, writeMask = ff.pixel.stencilWriteMask & max;
            if (!known || f != state.stencilFunc || ref != state.stencilRef || readMask != state.stencilReadMask) {
                glStencilFunc(f, ref, readMask);
                state.stencilFunc = f;
                state.stencilRef = ref;
                state.stencilReadMask = readMask;
            }
            const GLenum fail = StencilOp(k.stencilFail), zFail = StencilOp(k.stencilZFail),
                         pass = StencilOp(k.stencilPass);
            if (!known || fail != state.stencilFail || zFail != state.stencilZFail || pass != state.stencilPass) {
                glStencilOp(fail, zFail, pass);
                state.stencilFail = fail;
                state.stencilZFail = zFail;
                state.stencilPass = pass;
            }
            if (!known || writeMask != state.stencilWriteMask) glStencilMask(state.stencilWriteMask = writeMask);
        }
        const bool destAlpha = t.format->bits[3] > 0;
        Enable(GL_BLEND, k.blend != 0, state.blend, known);
        if (k.blend) {
            DWORD src = k.srcBlend, dst = k.destBlend;
            // Each BOTH value in the source factor decides the destination factor as well and
            // overrides what the key holds there.
            if (src == D3DBLEND_BOTHSRCALPHA) dst = D3DBLEND_INVSRCALPHA;
            if (src == D3DBLEND_BOTHINVSRCALPHA) dst = D3DBLEND_SRCALPHA;
            const GLenum s = BlendFactor(src, destAlpha), d = BlendFactor(dst, destAlpha);
            if (!known || s != state.blendSrc || d != state.blendDst) {
                glBlendFunc(s, d);
                state.blendSrc = s;
                state.blendDst = d;
            }
        }
        // Where the target has no alpha, the channel is masked off so that draws leave the 0 a
        // clear put there.
        ColourMask(true, true, true, destAlpha);
        // Direct3D's clockwise on screen (y down) is counter-clockwise in OpenGL's window (rows as in memory).
        const bool cull = k.cullMode == D3DCULL_CW || k.cullMode == D3DCULL_CCW;
        Enable(GL_CULL_FACE, cull, state.cull, known);
        if (cull) {
            // OpenGL's default front face is counter-clockwise. By the rule above that is
            // Direct3D's clockwise, so D3DCULL_CW drops the front faces.
            const GLenum face = k.cullMode == D3DCULL_CW ? GL_FRONT : GL_BACK;
            if (!known || face != state.cullFace) glCullFace(state.cullFace = face);
        }
        if (features.polygonMode) {
            const GLenum mode = k.fillMode == D3DFILL_POINT       ? GL_POINT
                                : k.fillMode == D3DFILL_WIREFRAME ? GL_LINE
                                                                  : GL_FILL;
            if (!known || mode != state.polygonMode) glPolygonMode(GL_FRONT_AND_BACK, state.polygonMode = mode);
        }
        if (features.depthClamp) Enable(GL_DEPTH_CLAMP, true, state.depthClamp, known);
        if (features.clipDistance) {
            // Both clip planes belong to vertices the shader transforms. Pretransformed ones are
            // already in screen space, and depth clamping, where there is any, takes care of their
            // z.
            const bool clip = !pretransformed;
            if (!known || clip != state.clip) {
                clip ? glEnable(GL_CLIP_DISTANCE0) : glDisable(GL_CLIP_DISTANCE0);
                clip ? glEnable(GL_CLIP_DISTANCE1) : glDisable(GL_CLIP_DISTANCE1);
                state.clip = clip;
            }
        }
        Enable(GL_SCISSOR_TEST, true, state.scissorTest, known);
        state.known = true;  // every cached state is set now
    }

    HRESULT DrawHere(const pipeline::FixedFunction& states, const TextureChain* const textures[D3DMAX_TEXTURE_STAGES],
                     const Target& target, D3DPRIMITIVETYPE type, DWORD fvf, const void* vertices, DWORD vertexCount,
                     const WORD* indices, DWORD indexCount);
    HRESULT ClearHere(const Target& target, const D3DVIEWPORT7& viewport, DWORD rectCount, const D3DRECT* rects,
                      DWORD flags, D3DCOLOR colour, D3DVALUE z, DWORD stencil);
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}

// An Impl that never drew or cleared holds no GL objects, so it is left to the unique_ptr on the
// calling thread, where its destructor returns at once.
Renderer::~Renderer() {
    if (impl_->vertexBuffer) OnGlThread([&] { impl_.reset(); });  // its GL objects go on the context's thread
}

HRESULT Renderer::Draw(const pipeline::FixedFunction& states, const TextureChain* const textures[D3DMAX_TEXTURE_STAGES],
                       const Target& target, D3DPRIMITIVETYPE type, DWORD fvf, const void* vertices, DWORD vertexCount,
                       const WORD* indices, DWORD indexCount) {
    if (!Context().available) return DDERR_GENERIC;
    HRESULT hr = DDERR_GENERIC;
    // Capturing by reference works because the call waits for the job to end, so the caller's
    // vertices, indices and states outlive it.
    OnGlThread(
        [&] { hr = impl_->DrawHere(states, textures, target, type, fvf, vertices, vertexCount, indices, indexCount); });
    return hr;
}

HRESULT Renderer::Clear(const Target& target, const D3DVIEWPORT7& viewport, DWORD rectCount, const D3DRECT* rects,
                        DWORD flags, D3DCOLOR colour, D3DVALUE z, DWORD stencil) {
    if (!Context().available) return DDERR_GENERIC;
    HRESULT hr = DDERR_GENERIC;
    OnGlThread([&] { hr = impl_->ClearHere(target, viewport, rectCount, rects, flags, colour, z, stencil); });
    return hr;
}

HRESULT Renderer::Impl::DrawHere(const pipeline::FixedFunction& ff,
                                 const TextureChain* const textures[D3DMAX_TEXTURE_STAGES], const Target& target,
                                 D3DPRIMITIVETYPE type, DWORD fvf, const void* vertices, DWORD vertexCount,
                                 const WORD* indices, DWORD indexCount) {
    Impl& im = *this;
    if (!im.Ready()) return DDERR_GENERIC;
    if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return DDERR_INVALIDPARAMS;
    const DWORD pos = fvf & D3DFVF_POSITION_MASK;
    // The position codes go up in steps of two: XYZ is 2, XYZRHW is 4 and the blended ones start
    // at 6. This turns away a format with no position, whose size the offset arithmetic could not
    // give.
    if (pos != D3DFVF_XYZ && pos != D3DFVF_XYZRHW && pos < 0x6) return DDERR_INVALIDPARAMS;
    if (pos == D3DFVF_XYZRHW && (fvf & D3DFVF_NORMAL)) return DDERR_INVALIDPARAMS;
    if (((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT) > 8) return DDERR_INVALIDPARAMS;
    const DWORD count = indices ? indexCount : vertexCount;
    const DWORD least = type == D3DPT_POINTLIST ? 1 : (type <= D3DPT_LINESTRIP ? 2 : 3);
    // Too few vertices for one primitive is an empty draw, not an error, and the check also keeps
    // `count - 2` further down from wrapping below zero.
    if (count < least) return DD_OK;

    // Textures first: their uploads bind textures of their own.
    const pipeline::Key& k = ff.key;
    ProgramKey pk{};
    pk.key = k;
    pk.fvf = fvf;
    GLuint stageTextures[D3DMAX_TEXTURE_STAGES] = {};
    for (int st = 0; st < k.stageCount; ++st) {
        if (!k.stages[st].samples || !textures[st]) continue;
        bool premultiplied = false;
        const DWORD maxLevel = ff.pixel.stages[st].maxMipLevel;
        stageTextures[st] = TextureOf(*textures[st], static_cast<int>(std::min<DWORD>(maxLevel, 64)), premultiplied);
        // A texture that cannot be sampled leaves its bit in `bound` clear, so the program is
        // generated as if the stage had none.
        if (!stageTextures[st]) continue;
        pk.bound |= static_cast<uint8_t>(1u << st);
        if (textures[st]->levelCount > 1) pk.mipmapped |= static_cast<uint8_t>(1u << st);
        if (premultiplied) pk.premultiplied |= static_cast<uint8_t>(1u << st);
    }
    BoundTarget t;
    if (!BindTarget(target, t)) return DDERR_INVALIDPIXELFORMAT;
    im.Framebuffer(t);

    const bool pretransformed = pos == D3DFVF_XYZRHW;
    pk.clipDistance = im.features.clipDistance;
    pk.clipControl = im.features.clipControl;
    pk.es = im.features.es;
    // Blending happens after the shader, so the shader can round to the target's bits only when
    // there is none. A 5-6-5 target then puts 5, 6, 5 in the key; otherwise the zeros stay and the
    // number of different programs stays smaller.
    if (t.format->bytes == 2 && !k.blend) {  // rounded as the rasterizer rounds, whatever the GL's conversion
        for (int c = 0; c < 3; ++c) pk.targetBits[c] = static_cast<uint8_t>(t.format->bits[c]);
        pk.dither = k.dither;
    }
    Program* program = ProgramFor(pk);
    if (!program) return DDERR_GENERIC;
    if (!im.state.known || im.state.program != program->id) glUseProgram(im.state.program = program->id);

    VertexValues(ff, t.width, t.height, im.vertexValues);
    // Uniforms belong to the program, so the values are sent after glUseProgram and again for each
    // draw, as another draw may have used the same program with other values.
    glUniform4fv(program->vertexValues, vu::kCount, &im.vertexValues[0][0]);
    // The pixel values change seldom, the textures' sizes with the textures: one upload a draw.
    PixelValues(ff, im.pixelValues);
    TextureSizes(textures, im.pixelValues);
    glUniform4fv(program->pixelValues, pu::kCount, &im.pixelValues[0][0]);
    State& gs = im.state;
    if (gs.epoch != TextureBindEpoch()) {  // uploads or deletions changed bindings: bind everything again
        // No texture has the name ~0u, so the comparison in the loop below fails for each stage in
        // use and its texture is bound again.
        std::fill(std::begin(gs.unitTexture), std::end(gs.unitTexture), ~0u);
        gs.epoch = TextureBindEpoch();
    }
    for (int st = 0; st < k.stageCount; ++st) {
        if (!stageTextures[st]) continue;
        const pipeline::StageKey& s = k.stages[st];
        if (gs.unitTexture[st] != stageTextures[st]) {
            const GLenum unit = GL_TEXTURE0 + static_cast<GLenum>(st);
            if (gs.activeUnit != unit) glActiveTexture(gs.activeUnit = unit);
            glBindTexture(GL_TEXTURE_2D, stageTextures[st]);
            gs.unitTexture[st] = stageTextures[st];
        }
        const DWORD levels = textures[st]->levelCount;
        // With a single level the mip filter has no meaning. Setting it to NONE keeps the sampler
        // from asking for levels that are not there, and lets such stages share one sampler.
        const Sampling sampling{s.magFilter, s.minFilter, levels > 1 ? DWORD{s.mipFilter} : DWORD{D3DTFP_NONE},
                                s.addressU,  s.addressV,  ff.pixel.stages[st].borderColour};
        const GLuint sampler = im.SamplerFor(sampling);
        if (gs.unitSampler[st] != sampler) glBindSampler(st, gs.unitSampler[st] = sampler);
    }

    im.FixedState(ff, t, pretransformed);
    im.Scissor(ff.pixel.viewport, t, 0, 0, t.width, t.height);

    // The vertices as they come.
    const DWORD stride = [&] {
        // The same field sizes as in VertexArray, summed here for the upload. XYZ with a normal
        // and one set of two floats makes 12 + 12 + 8 = 32 bytes. A change to one of the two
        // places must be made in the other.
        const int floats[4] = {2, 3, 4, 1};
        DWORD s = pretransformed ? 16 : (pos == D3DFVF_XYZ ? 12 : 12 + 4 * ((pos - 4) / 2));
        if (fvf & D3DFVF_NORMAL) s += 12;
        if (fvf & D3DFVF_RESERVED1) s += 4;
        if (fvf & D3DFVF_DIFFUSE) s += 4;
        if (fvf & D3DFVF_SPECULAR) s += 4;
        const DWORD sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
        for (DWORD i = 0; i < sets; ++i) s += 4 * floats[(fvf >> (16 + 2 * i)) & 3];
        return s;
    }();
    im.VertexArray(fvf);
    if (im.state.arrayBuffer != vertexBuffer) glBindBuffer(GL_ARRAY_BUFFER, im.state.arrayBuffer = vertexBuffer);
    // glBufferData replaces the whole store, so the driver can keep the old one for draws still in
    // flight and this upload need not wait for them.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(stride) * vertexCount, vertices, GL_STREAM_DRAW);
    const GLenum mode = PrimitiveMode(type);
    const bool triangles = type >= D3DPT_TRIANGLELIST;
    // Without glPolygonMode (OpenGL ES) point and wireframe fill are drawn as the triangles' corners or edges
    // (culling then does not apply to them).
    const bool fillAsLines = triangles && !features.polygonMode && k.fillMode == D3DFILL_WIREFRAME;
    const bool fillAsPoints = triangles && !features.polygonMode && k.fillMode == D3DFILL_POINT;
    if ((k.flat && triangles && (type != D3DPT_TRIANGLELIST || !features.provokingFirst)) || fillAsLines ||
        fillAsPoints) {
        // Flat shading takes the colours of each triangle's first corner in the rasterizer's order (a strip's
        // odd triangles reversed, a fan's from its centre): drawn as a list with that corner provoking.
        const DWORD primitives = type == D3DPT_TRIANGLELIST ? count / 3 : count - 2;
        expanded.clear();
        // In a strip, triangle 0 is (0, 1, 2) and triangle 1 is (2, 1, 3): swapping the first two
        // corners of odd triangles gives them all the same winding. In a fan, triangle 1 is (0, 2,
        // 3). A strip of 5 vertices makes 3 triangles.
        for (DWORD p = 0; p < primitives; ++p) {
            DWORD c[3];
            if (type == D3DPT_TRIANGLELIST)
                c[0] = 3 * p, c[1] = 3 * p + 1, c[2] = 3 * p + 2;
            else if (type == D3DPT_TRIANGLESTRIP)
                c[0] = p + (p & 1), c[1] = p + 1 - (p & 1), c[2] = p + 2;
            else
                c[0] = 0, c[1] = p + 1, c[2] = p + 2;
            auto at = [&](int i) -> GLuint { return indices ? indices[c[i]] : c[i]; };
            if (fillAsLines) {
                // The three edges are 0-1, 1-2 and 2-0, six indices for each triangle. An edge
                // shared by two triangles is drawn twice.
                for (int i = 0; i < 3; ++i) {
                    expanded.push_back(at(i));
                    expanded.push_back(at((i + 1) % 3));
                }
                continue;
            }
            // Both orders are rotations of the same triangle, so the winding, and with it the
            // culling, does not change. OpenGL ES takes flat values from the last corner, so c[0]
            // goes there.
            const int order[2][3] = {{1, 2, 0}, {0, 1, 2}};  // the provoking corner last, or first
            for (int i : order[features.provokingFirst ? 1 : 0]) expanded.push_back(at(i));
        }
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(expanded.size() * sizeof(GLuint)),
                     expanded.data(), GL_STREAM_DRAW);
        const GLenum listMode = fillAsLines ? GL_LINES : fillAsPoints ? GL_POINTS : GL_TRIANGLES;
        glDrawElements(listMode, static_cast<GLsizei>(expanded.size()), GL_UNSIGNED_INT, nullptr);
    } else if (indices) {
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCount) * 2, indices, GL_STREAM_DRAW);
        glDrawElements(mode, static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT, nullptr);
    } else {
        glDrawArrays(mode, 0, static_cast<GLsizei>(vertexCount));
    }
    // FixedState has just run, so the cached state tells whether this draw could write depth.
    // Marking depth that was merely tested would cause a needless read-back.
    TargetDrawn(target, true, t.depth && im.state.depthTest && im.state.depthMask);
    // Stencil shares the depth buffer's memory, so it counts as a depth write even when the z
    // values stay as they were.
    if (im.state.stencilTest) TargetDrawn(target, false, true);
    return DD_OK;
}

HRESULT Renderer::Impl::ClearHere(const Target& target, const D3DVIEWPORT7& viewport, DWORD rectCount,
                                  const D3DRECT* rects, DWORD flags, D3DCOLOR colour, D3DVALUE z, DWORD stencil) {
    Impl& im = *this;
    if (!im.Ready()) return DDERR_GENERIC;
    BoundTarget t;
    if (!BindTarget(target, t)) return DDERR_INVALIDPIXELFORMAT;
    im.Framebuffer(t);
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        mask |= GL_COLOR_BUFFER_BIT;
        // A target without alpha keeps 0 there, as the rasterizer's targets do.
        const bool alpha = t.format->bits[3] > 0;
        // Each channel rounded to the target's bits as the rasterizer's clear rounds it, then given as the
        // middle of that step's 8-bit codes (see the 16-bit targets' rounding in the generated shaders).
        float rgba[4];
        const DWORD channels[4] = {(colour >> 16) & 255, (colour >> 8) & 255, colour & 255, (colour >> 24) & 255};
        for (int c = 0; c < 4; ++c) {
            const int bits = t.format->bits[c];
            // A channel of 8 bits or more needs no rounding here, and one the target lacks is
            // cleared to 0.
            if (bits == 0 || bits >= 8) {
                rgba[c] = bits ? channels[c] / 255.0f : 0.0f;
                continue;
            }
            const DWORD max = (1u << bits) - 1u, step = 1u << (8 - bits);
            // Adding 127 before the division rounds to the nearest step. For 200 on 5 bits this is
            // (200 × 31 + 127) / 255 = 24. The step covers the codes 192 to 199, and its middle,
            // 195.5 / 255, comes out as 24 again when OpenGL converts it.
            const DWORD k = (channels[c] * max + 127) / 255;
            rgba[c] = (static_cast<float>(k * step) + (step - 1) * 0.5f) / 255.0f;
        }
        glClearColor(rgba[0], rgba[1], rgba[2], alpha ? rgba[3] : 0.0f);
        // glClear obeys the colour mask, and a draw on a target without alpha leaves alpha masked
        // off. It has to be on here for the 0 to be written.
        im.ColourMask(true, true, true, true);
    }
    if ((flags & D3DCLEAR_ZBUFFER) && t.depth) {
        mask |= GL_DEPTH_BUFFER_BIT;
        // z == z is false for NaN alone, which becomes 0. The test comes before the clamp because
        // NaN would pass through std::clamp unchanged.
        glClearDepthf(std::clamp(z == z ? z : 0.0f, 0.0f, 1.0f));
        // glClear obeys the depth mask as well, so a mask left off by an earlier draw would make
        // it skip the depth buffer. Writing the cache lets the next FixedState see the change.
        if (!im.state.known || !im.state.depthMask) glDepthMask(im.state.depthMask = true);
    }
    if ((flags & D3DCLEAR_STENCIL) && t.stencilBits) {
        mask |= GL_STENCIL_BUFFER_BIT;
        glClearStencil(static_cast<GLint>(stencil & ((1u << t.stencilBits) - 1u)));
        // The stencil write mask limits glClear in the same way, so all of its bits are switched
        // on. A later draw with stencil sets its own mask again.
        if (!im.state.known || im.state.stencilWriteMask != ~0u) glStencilMask(im.state.stencilWriteMask = ~0u);
    }
    if (!mask) return DD_OK;
    Enable(GL_SCISSOR_TEST, true, im.state.scissorTest, im.state.known);
    // Without rectangles one pass clears the whole viewport. With them, `rectCount` passes are
    // made, each with its own scissor, as glClear has no area of its own.
    const DWORD boxes = rects ? rectCount : 1;
    for (DWORD i = 0; i < boxes; ++i) {
        long x0 = 0, y0 = 0, x1 = t.width, y1 = t.height;
        if (rects) {
            x0 = rects[i].x1;
            y0 = rects[i].y1;
            x1 = rects[i].x2;
            y1 = rects[i].y2;
        }
        im.Scissor(viewport, t, x0, y0, x1, y1);
        if (im.state.scissor[2] > 0 && im.state.scissor[3] > 0) glClear(mask);
    }
    // Depth and stencil are reported together, because they live in one surface's memory.
    TargetDrawn(target, (mask & GL_COLOR_BUFFER_BIT) != 0, (mask & (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)) != 0);
    return DD_OK;
}

}  // namespace gl
