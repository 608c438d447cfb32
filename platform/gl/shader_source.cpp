// GLSL generated from a program key: the vertex stage (transform, lighting, texture-coordinate generation and
// transforms, vertex fog, Direct3D's viewport mapping and pixel centres) and the pixel stage (the texture stages
// with every operation, argument and modifier, bump-environment mapping, specular, fog, alpha test, the 16-bit
// target's dither), written to compute what the rasterizer computes, in the same order.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/gl/gl_internal.h"

namespace gl::detail {
namespace {

// The attribute can only sit on a separate declaration; it makes the compiler check each call's
// arguments against its format string.
std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* format, ...) {
    // vsnprintf cuts anything past 511 characters without an error, so one call may only format a
    // short piece of GLSL. Longer text is appended to the string directly.
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

bool IsBump(int op) { return op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE; }

// The order is fixed by GLSL: #version comes first and #extension must stand before any ordinary
// code. ES fragment shaders have no default float precision, so it is set here for both stages.
std::string Header(const ProgramKey& k) {
    if (k.es) {
        std::string h = "#version 300 es\n";
        if (k.clipDistance) h += "#extension GL_EXT_clip_cull_distance : require\n";
        return h + "precision highp float;\nprecision highp int;\n";
    }
    return "#version 330 core\n";
}

// --------------------------------------------------------------------------------------------------------------
// Vertex stage
// --------------------------------------------------------------------------------------------------------------
struct Layout {
    bool pretransformed = false, normal = false, diffuse = false, specular = false;
    int texCount = 0;
    int texFloats[8] = {};
};

Layout LayoutOf(uint32_t fvf) {
    Layout l;
    l.pretransformed = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    // Pretransformed vertices are never lit, so a normal flag on them is ignored.
    l.normal = !l.pretransformed && (fvf & D3DFVF_NORMAL);
    l.diffuse = (fvf & D3DFVF_DIFFUSE) != 0;
    l.specular = (fvf & D3DFVF_SPECULAR) != 0;
    l.texCount = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    if (l.texCount > 8) l.texCount = 8;
    // Each set's size is a two-bit code starting at bit 16, and the codes don't run in order: 0
    // means two floats, 1 three, 2 four and 3 one. With fvf bits 16-17 equal to 1, set 0 has three
    // floats.
    static constexpr int kFloats[4] = {2, 3, 4, 1};
    for (int i = 0; i < l.texCount; ++i) l.texFloats[i] = kFloats[(fvf >> (16 + 2 * i)) & 3];
    return l;
}

// A light is seven vec4s from base: diffuse, specular, ambient, position with range, direction
// with type, attenuation, spot. Type 0 is directional, 2 a spot, any other a point light. The
// direction is compared with toLight, so it must be stored pointing towards the light. Ambient is
// added before the facing test, so surfaces turned away still get it, but not those out of range
// or outside the cone. With spot.x 0.9, spot.y 0.7 and rho 0.8, t is 0.5, and an exponent of 2
// gives 0.25.
const char* kLightFunction = R"(
// One light at camera-space point pv with normal n (Direct3D's lighting equations, as the rasterizer runs them).
void AddLight(int base, vec3 pv, vec3 n, vec3 toEye, bool wantSpecular, float power,
              inout vec3 amb, inout vec3 dif, inout vec3 spe) {
    vec4 posRange = V[base + 3];
    vec4 dirType = V[base + 4];
    vec4 att = V[base + 5];
    vec4 spot = V[base + 6];
    vec3 toLight;
    float atten = 1.0;
    if (dirType.w == 0.0) {
        toLight = dirType.xyz;
    } else {
        vec3 d = posRange.xyz - pv;
        float dist = sqrt(dot(d, d));
        if (dist > posRange.w) return;
        toLight = dist > 0.0 ? d * (1.0 / dist) : vec3(0.0);
        float denom = att.x + att.y * dist + att.z * dist * dist;
        atten = denom > 0.0 ? 1.0 / denom : 1.0;
        if (dirType.w == 2.0) {
            float rho = dot(toLight, dirType.xyz);
            if (rho <= spot.y) return;
            if (rho < spot.x && spot.x > spot.y) {
                float t = (rho - spot.y) / (spot.x - spot.y);
                atten *= spot.z == 1.0 ? t : pow(t, spot.z);
            }
        }
    }
    amb += V[base + 2].rgb * atten;
    float ndl = dot(n, toLight);
    if (ndl <= 0.0) return;
    dif += V[base].rgb * ndl * atten;
    if (!wantSpecular) return;
    vec3 h = toLight + toEye;
    float hl = dot(h, h);
    float ndh = dot(n, hl > 0.0 ? h * inversesqrt(hl) : h);
    if (ndh > 0.0) spe += V[base + 1].rgb * ((power > 0.0 ? pow(ndh, power) : 1.0) * atten);
}
)";

// Appends the GLSL line by line, leaving out whatever the key doesn't need. The literal V indices
// here (0 and 4 matrices, 8 normal rows, 11-12 viewport, 13-18 material, fog and ambient) must
// agree with whoever fills the uniform array.
std::string VertexShader(const ProgramKey& pk) {
    const pipeline::Key& k = pk.key;
    const Layout l = LayoutOf(pk.fvf);
    const bool flat = k.flat != 0;
    std::string s = Header(pk);
    s += Fmt("uniform vec4 V[%d];\n", vu::kCount);
    s += "layout(location = 0) in vec4 aPosition;\n";
    if (l.normal) s += "layout(location = 1) in vec3 aNormal;\n";
    if (l.diffuse) s += "layout(location = 2) in vec4 aDiffuse;\n";
    if (l.specular) s += "layout(location = 3) in vec4 aSpecular;\n";
    for (int i = 0; i < l.texCount; ++i) s += Fmt("layout(location = %d) in vec4 aTex%d;\n", 4 + i, i);
    // The qualifiers, names and types of these outputs must match the inputs FragmentShader
    // declares, or the program won't link.
    s += flat ? "flat out vec4 vDiffuse;\nflat out vec4 vSpecular;\n" : "out vec4 vDiffuse;\nout vec4 vSpecular;\n";
    s += "out float vFog;\n";
    for (int st = 0; st < k.stageCount; ++st)
        if (k.stages[st].samples) s += Fmt("out vec3 vTex%d;\n", st);
    // Without a normal there is no lighting even when the key asks for it; the vertex colours then
    // pass through unchanged.
    const bool lit = !l.pretransformed && l.normal && k.lighting;
    // A first pass over the stages finds which camera-space values the generated coordinates will
    // read, because pv and n have to be declared before the code that uses them.
    bool generatesNormal = false, generatesPosition = false;
    for (int st = 0; st < k.stageCount; ++st) {
        const pipeline::StageKey& sk = k.stages[st];
        if (!sk.samples || l.pretransformed || !sk.coordGenerate) continue;
        generatesPosition = true;
        // coordGenerate holds the upper 16 bits of the D3DTSS_TCI value; shifting it back allows
        // comparison with the Direct3D constants.
        const DWORD g = static_cast<DWORD>(sk.coordGenerate) << 16;
        if (g == D3DTSS_TCI_CAMERASPACENORMAL || g == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR) generatesNormal = true;
    }
    if (lit) s += kLightFunction;
    // The mat4 constructor takes columns, so Direct3D's rows land in columns. That is why each use
    // multiplies by the transpose.
    s += "mat4 Rows(int at) { return mat4(V[at], V[at + 1], V[at + 2], V[at + 3]); }\n";
    s += "void main() {\n";
    // Colours as the vertices carry them: D3DCOLOR is B, G, R, A in memory.
    s += l.diffuse ? "    vec4 vd = aDiffuse.bgra;\n" : "    vec4 vd = vec4(1.0);\n";
    s += l.specular ? "    vec4 vs = aSpecular.bgra;\n" : "    vec4 vs = vec4(0.0);\n";
    s += "    vec3 p = aPosition.xyz;\n";
    if (l.pretransformed) {
        // Multiplying by w undoes the later perspective divide while keeping interpolation
        // perspective-correct. With x = 100 and rhw = 0.5, w is 2 and h.x is 200, which divides
        // back to 100. A zero, negative, infinite or NaN rhw falls back to w = 1.
        s += "    float rhw = aPosition.w;\n"
             "    float w = (rhw > 0.0 && !isinf(rhw) && !isnan(rhw)) ? 1.0 / rhw : 1.0;\n"
             "    vec4 h = vec4(p * w, w);\n";
        // A constant positive distance means these planes never clip pretransformed vertices.
        if (pk.clipDistance) s += "    gl_ClipDistance[0] = 1.0;\n    gl_ClipDistance[1] = 1.0;\n";
    } else {
        // Row vectors times Direct3D's matrices: p × M is M's rows weighted by p.
        s += "    vec4 c = vec4(p, 1.0) * transpose(Rows(0));\n"
             "    vec4 h = vec4(c.x * V[11].x + c.w * V[11].z, -c.y * V[11].y + c.w * V[11].w,\n"
             "                  V[12].x * c.w + c.z * V[12].y, c.w);\n";
        // These two distances keep Direct3D's depth range, 0 <= z <= w. They use c rather than h,
        // since the viewport's depth scaling has already been applied to h.
        if (pk.clipDistance) s += "    gl_ClipDistance[0] = c.z;\n    gl_ClipDistance[1] = c.w - c.z;\n";
    }
    // Direct3D's pixel centres are at whole coordinates, OpenGL's half a pixel on; rows stay in memory order.
    s += "    gl_Position = vec4((h.x + 0.5 * h.w) * 2.0 * V[12].z - h.w, (h.y + 0.5 * h.w) * 2.0 * V[12].w - h.w,\n";
    // With clip control the depth is taken as 0 to w directly; otherwise it is stretched to
    // OpenGL's -w to w, so z = 0.25 at w = 1 becomes -0.5.
    s += pk.clipControl ? "                       h.z, h.w);\n" : "                       2.0 * h.z - h.w, h.w);\n";
    // The local-viewer toEye below also reads pv. That holds because generatesNormal is only ever
    // set together with generatesPosition.
    const bool needPv = lit || generatesPosition || (!l.pretransformed && k.fog && k.fogVertexMode);
    if (needPv) s += "    vec3 pv = (vec4(p, 1.0) * transpose(Rows(4))).xyz;\n";
    if (lit || generatesNormal) {
        if (l.normal) {
            // The normal is a row vector times the three rows V[8] to V[10], hence dot products
            // with their columns.
            s += "    vec3 n = vec3(dot(aNormal, vec3(V[8].x, V[9].x, V[10].x)), dot(aNormal, vec3(V[8].y, V[9].y, "
                 "V[10].y)), dot(aNormal, vec3(V[8].z, V[9].z, V[10].z)));\n";
            // A zero-length normal is left as it is, which avoids a division by zero.
            if (k.normalize) s += "    { float n2 = dot(n, n); if (n2 > 0.0) n *= inversesqrt(n2); }\n";
        } else {
            // Generated coordinates may ask for a normal the vertices don't have; a zero vector
            // keeps that GLSL valid.
            s += "    vec3 n = vec3(0.0);\n";
        }
        // Without a local viewer the eye is taken as infinitely far away along -z, as camera space
        // looks down +z.
        s += k.localViewer ? "    vec3 toEye = -pv; { float e2 = dot(toEye, toEye); if (e2 > 0.0) toEye *= "
                             "inversesqrt(e2); }\n"
                           : "    vec3 toEye = vec3(0.0, 0.0, -1.0);\n";
    }
    if (lit) {
        // A material colour comes from the vertex only if the vertex format really has that
        // colour; otherwise the material's own uniform is used.
        auto source = [&](uint8_t src, const char* material) {
            if (src == D3DMCS_COLOR1 && l.diffuse) return std::string("vd");
            if (src == D3DMCS_COLOR2 && l.specular) return std::string("vs");
            return std::string(material);
        };
        s += "    vec4 md = " + source(k.diffuseSource, "V[13]") + ";\n";
        s += "    vec4 ma = " + source(k.ambientSource, "V[14]") + ";\n";
        s += "    vec4 ms = " + source(k.specularSource, "V[15]") + ";\n";
        s += "    vec4 me = " + source(k.emissiveSource, "V[16]") + ";\n";
        // amb starts at the global ambient, and each AddLight call adds to all three sums. The
        // lights must be packed from kLights with no gaps.
        s += "    vec3 amb = V[18].rgb, dif = vec3(0.0), spe = vec3(0.0);\n";
        for (int i = 0; i < k.lightCount; ++i)
            s += Fmt("    AddLight(%d, pv, n, toEye, %s, V[17].x, amb, dif, spe);\n", vu::kLights + vu::kLightVec4s * i,
                     k.specular ? "true" : "false");
        // Alpha comes from the diffuse source alone; lights don't change it.
        s += "    vDiffuse = vec4(clamp(me.rgb + ma.rgb * amb + md.rgb * dif, 0.0, 1.0), clamp(md.a, 0.0, 1.0));\n";
        // The specular alpha stays the vertex's own, not the material's.
        s += "    vSpecular = vec4(clamp(ms.rgb * spe, 0.0, 1.0), vs.a);\n";
    } else {
        s += "    vDiffuse = vd;\n    vSpecular = vs;\n";
    }
    // The vertex fog factor: from the eye-space depth (or distance), else the specular alpha.
    s += "    vFog = vs.a;\n";
    // A missing specular colour defaults to zero, whose alpha would mean full fog, so the factor
    // is forced to 1, no fog.
    if (!l.specular) s += "    vFog = 1.0;\n";
    if (!l.pretransformed && k.fog && k.fogVertexMode != D3DFOG_NONE) {
        s += k.rangeFog ? "    float fd = length(pv);\n" : "    float fd = pv.z;\n";
        switch (k.fogVertexMode) {
            case D3DFOG_LINEAR:
                // V[17].y is the start and V[17].z the end. From 10 to 50, a depth of 20 gives 30
                // / 40 = 0.75. Equal start and end would divide by zero, so they become a hard
                // step.
                s += "    float ff = V[17].z != V[17].y ? (V[17].z - fd) / (V[17].z - V[17].y) : (fd < V[17].z ? 1.0 "
                     ": 0.0);\n";
                break;
            case D3DFOG_EXP: s += "    float ff = exp(-fd * V[17].w);\n"; break;
            // The remaining mode is EXP2, which squares depth times density.
            default: s += "    float ff = exp(-(fd * V[17].w) * (fd * V[17].w));\n"; break;
        }
        s += "    vFog = ff >= 0.0 ? min(ff, 1.0) : 0.0;\n";
    }
    // Texture coordinates, per sampling stage.
    for (int st = 0; st < k.stageCount; ++st) {
        const pipeline::StageKey& sk = k.stages[st];
        if (!sk.samples) continue;
        const int set = sk.coordSet;
        // Pretransformed vertices take neither generated coordinates nor a texture matrix, though
        // a projective divide can still apply to them.
        const DWORD generate = l.pretransformed ? 0 : static_cast<DWORD>(sk.coordGenerate) << 16;
        const int count = sk.transformCount;
        const bool projected = count > 0 && sk.projected;
        const bool transform = count > 0 && !l.pretransformed;
        const bool carried = set < l.texCount;
        // The common case copies u and v straight through, with zeros for a set the vertex lacks
        // and for a missing v.
        if (generate == 0 && !transform && !projected) {
            if (!carried)
                s += Fmt("    vTex%d = vec3(0.0, 0.0, 1.0);\n", st);
            else
                s += Fmt("    vTex%d = vec3(aTex%d.x, %s, 1.0);\n", st, set,
                         l.texFloats[set] >= 2 ? Fmt("aTex%d.y", set).c_str() : "0.0");
            continue;
        }
        std::string in;
        // A carried set is widened with a 1 straight after its last float, so a two-float set
        // picks up its translation from the matrix's third row, and a three-float set from the
        // fourth. Generated coordinates are three-dimensional and get their 1 in w.
        if (generate == 0) {
            if (!carried) {
                in = "vec4(0.0, 0.0, 1.0, 0.0)";
            } else {
                switch (l.texFloats[set]) {
                    case 1: in = Fmt("vec4(aTex%d.x, 1.0, 0.0, 0.0)", set); break;
                    case 2: in = Fmt("vec4(aTex%d.xy, 1.0, 0.0)", set); break;
                    case 3: in = Fmt("vec4(aTex%d.xyz, 1.0)", set); break;
                    default: in = Fmt("aTex%d", set); break;
                }
            }
        } else if (generate == D3DTSS_TCI_CAMERASPACENORMAL) {
            in = "vec4(n, 1.0)";
        } else if (generate == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR) {
            in = "vec4(n * (2.0 * dot(toEye, n)) - toEye, 1.0)";
        } else {
            in = "vec4(pv, 1.0)";
        }
        // The braces give each stage its own t, so the name can be declared again.
        s += Fmt("    { vec4 t = %s;\n", in.c_str());
        if (transform) s += Fmt("      t = t * transpose(Rows(%d));\n", vu::kTexTransform + 4 * st);
        // When projecting, the last of the count components is the divisor and is not kept as a
        // coordinate. A count of 3 keeps x and y and passes t[2]; a count of 2 keeps only x and
        // passes t[1]. The divide itself is left to the pixel stage, since it must follow
        // interpolation.
        const int kept = count > 0 ? count - (projected ? 1 : 0) : 2;
        s += Fmt("      vTex%d = vec3(t.x, %s, %s); }\n", st, kept >= 2 ? "t.y" : "0.0",
                 projected ? Fmt("t[%d]", count - 1).c_str() : "1.0");
    }
    s += "}\n";
    return s;
}

// --------------------------------------------------------------------------------------------------------------
// Pixel stage
// --------------------------------------------------------------------------------------------------------------
// An argument's value as a vec4 expression (COMPLEMENT and ALPHAREPLICATE applied); CURRENT is `cur`.
std::string Arg(uint8_t arg) {
    std::string base;
    switch (pipeline::ArgSource(arg)) {
        case D3DTA_DIFFUSE: base = "diffuse"; break;
        case D3DTA_TEXTURE: base = "tex"; break;
        case D3DTA_TFACTOR: base = "P[0]"; break;
        case D3DTA_SPECULAR: base = "specular"; break;
        default: base = "cur"; break;
    }
    // Replication goes before the complement, so with both set an alpha of 0.25 gives 0.75 in
    // every channel. The parentheses let callers append a swizzle or alpha to the whole
    // expression.
    if (arg & pipeline::kArgAlphaReplicate) base = "vec4(" + base + ".a)";
    if (arg & pipeline::kArgComplement) base = "(vec4(1.0) - " + base + ")";
    return base;
}

// One operation over the channels `sw` ("rgb" or "a"); x and y are the arguments, x1a the first argument's alpha.
std::string Operation(int op, const std::string& sw, const std::string& x, const std::string& y,
                      const std::string& x1a) {
    const std::string X = x + "." + sw, Y = y + "." + sw;
    const std::string one = sw == "a" ? "1.0" : "vec3(1.0)";
    // sat limits both ends, mn only the top. mn suffices for sums and products of arguments that
    // aren't negative; anything that subtracts freely needs sat.
    auto sat = [](const std::string& e) { return "clamp(" + e + ", 0.0, 1.0)"; };
    auto mn = [&](const std::string& e) { return "min(" + e + ", " + one + ")"; };
    switch (op) {
        case D3DTOP_SELECTARG1: return X;
        case D3DTOP_SELECTARG2: return Y;
        case D3DTOP_MODULATE:
        case D3DTOP_PREMODULATE: return X + " * " + Y;
        case D3DTOP_MODULATE2X: return mn("2.0 * " + X + " * " + Y);
        case D3DTOP_MODULATE4X: return mn("4.0 * " + X + " * " + Y);
        case D3DTOP_ADD: return mn(X + " + " + Y);
        case D3DTOP_ADDSIGNED: return sat(X + " + " + Y + " - 0.5");
        case D3DTOP_ADDSIGNED2X: return sat("2.0 * (" + X + " + " + Y + " - 0.5)");
        case D3DTOP_SUBTRACT: return sat(X + " - " + Y);
        // x + y - xy stays within 1 for inputs from 0 to 1: 0.5 and 0.5 give 0.75.
        case D3DTOP_ADDSMOOTH: return mn(X + " + " + Y + " - " + X + " * " + Y);
        case D3DTOP_BLENDDIFFUSEALPHA: return sat(X + " * diffuse.a + " + Y + " * (1.0 - diffuse.a)");
        case D3DTOP_BLENDTEXTUREALPHA: return sat(X + " * tex.a + " + Y + " * (1.0 - tex.a)");
        case D3DTOP_BLENDFACTORALPHA: return sat(X + " * P[0].a + " + Y + " * (1.0 - P[0].a)");
        case D3DTOP_BLENDCURRENTALPHA: return sat(X + " * cur.a + " + Y + " * (1.0 - cur.a)");
        // The first argument counts as already multiplied by alpha, so only the second is
        // weighted.
        case D3DTOP_BLENDTEXTUREALPHAPM: return sat(X + " + " + Y + " * (1.0 - tex.a)");
        case D3DTOP_MODULATEALPHA_ADDCOLOR: return sat(X + " + " + x1a + " * " + Y);
        case D3DTOP_MODULATECOLOR_ADDALPHA: return sat(X + " * " + Y + " + " + x1a);
        case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return sat(X + " + (1.0 - " + x1a + ") * " + Y);
        case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return sat("(" + one + " - " + X + ") * " + Y + " + " + x1a);
        // Anything not listed, D3DTOP_DISABLE included, hands on the running value.
        // D3DTOP_DOTPRODUCT3 is written by the caller and must not get here.
        default: return "cur." + sw;
    }
}

// Returns an expression in d, a GLSL name pasted in as text. P[2] holds start, end and density. At
// density 0.5 and distance 4, EXP gives exp(-2) and EXP2 exp(-4). The caller clamps the result.
std::string FogFormula(int mode, const char* d) {
    switch (mode) {
        case D3DFOG_LINEAR:
            return Fmt("(P[2].y != P[2].x ? (P[2].y - %s) / (P[2].y - P[2].x) : (%s < P[2].y ? 1.0 : 0.0))", d, d);
        case D3DFOG_EXP: return Fmt("exp(-%s * P[2].z)", d);
        case D3DFOG_EXP2: return Fmt("exp(-(%s * P[2].z) * (%s * P[2].z))", d, d);
        default: return "1.0";
    }
}

// Writes one GLSL block per stage, in order. cur, tex, bumpOffset and bumpLuminance are declared
// outside the blocks because later stages read what earlier ones left there.
std::string FragmentShader(const ProgramKey& pk) {
    const pipeline::Key& k = pk.key;
    const Layout l = LayoutOf(pk.fvf);
    std::string s = Header(pk);
    s += Fmt("uniform vec4 P[%d];\n", pu::kCount);
    for (int st = 0; st < k.stageCount; ++st)
        if (k.stages[st].samples) s += Fmt("uniform sampler2D T%d;\n", st);
    s += k.flat ? "flat in vec4 vDiffuse;\nflat in vec4 vSpecular;\n" : "in vec4 vDiffuse;\nin vec4 vSpecular;\n";
    s += "in float vFog;\n";
    for (int st = 0; st < k.stageCount; ++st)
        if (k.stages[st].samples) s += Fmt("in vec3 vTex%d;\n", st);
    s += "out vec4 fragColour;\n";
    s += "void main() {\n"
         "    vec4 diffuse = vDiffuse;\n"
         "    vec4 specular = vSpecular;\n"
         "    vec4 cur = diffuse;\n"
         "    vec4 tex = vec4(1.0);\n"
         "    vec2 bumpOffset = vec2(0.0);\n"
         "    float bumpLuminance = 1.0;\n";
    // The previous stage's colour operation, known while generating, decides whether this stage
    // applies the bump results.
    int previous = D3DTOP_DISABLE;
    for (int st = 0; st < k.stageCount; ++st) {
        const pipeline::StageKey& sk = k.stages[st];
        const int op = sk.colourOp;
        const bool bump = IsBump(op);
        s += Fmt("    // stage %d\n    {\n", st);
        if (sk.samples) {
            // An unbound texture reads as white, or for a bump stage as zero offset with full
            // blue, so the next stage's coordinates aren't shifted.
            if (!(pk.bound & (1u << st))) {
                s += bump ? "    tex = vec4(0.0, 0.0, 1.0, 1.0);\n" : "    tex = vec4(1.0);\n";
            } else {
                s += Fmt("    vec2 uv = vTex%d.xy;\n", st);
                const bool projected = sk.transformCount > 0 && sk.projected;
                if (projected) s += Fmt("    uv *= 1.0 / vTex%d.z;\n", st);
                const bool mipmapped = (pk.mipmapped & (1u << st)) && sk.mipFilter != D3DTFP_NONE;
                // Without mipmaps, the level matters only if minification and magnification filter
                // differently; when they agree, a plain texture call will do.
                const bool ownLod = mipmapped || (sk.minFilter != D3DTFN_POINT) != (sk.magFilter != D3DTFG_POINT);
                if (ownLod) {
                    // The rasterizer's level of detail: from the analytic derivatives of u = U / Q, with U and Q
                    // linear on screen, at the coordinates before any bump offset.
                    s += Fmt("    vec3 c = vec3(vTex%d.xy, %s) * gl_FragCoord.w;\n", st,
                             projected ? Fmt("vTex%d.z", st).c_str() : "1.0");
                    s += Fmt("    vec2 size = P[%d].xy;\n", pu::kSize + st);
                    // This is the quotient rule, (dU - u dQ) / Q, scaled by the texture size into
                    // texels per pixel. The larger of the two screen directions counts.
                    s += "    vec2 ddx = (dFdx(c.xy) - uv * dFdx(c.z)) / c.z * size;\n"
                         "    vec2 ddy = (dFdy(c.xy) - uv * dFdy(c.z)) / c.z * size;\n"
                         "    float rho2 = max(dot(ddx, ddx), dot(ddy, ddy));\n";
                    // Half the log of a squared length is the log of the length: 4 texels per
                    // pixel give rho2 = 16 and l = 2 before the bias in P[].z. The test avoids
                    // log2(0), for instance where the coordinates are constant.
                    s += Fmt("    float l = rho2 > 0.0 ? min(0.5 * log2(rho2) + P[%d].z, 16.0) : -16.0;\n",
                             pu::kStage + st);
                    // A level of exactly 0 makes OpenGL use the magnification filter, so minified
                    // pixels get at least 0.001. With point mip filtering, l = 0.3 becomes 0.001
                    // and l = 1.6 becomes 2.001.
                    if (mipmapped && sk.mipFilter == D3DTFP_POINT)
                        s += "    float lod = l > 0.0 ? floor(l + 0.5) + 0.001 : 0.0;\n";
                    else if (mipmapped)
                        s += "    float lod = l > 0.0 ? max(l, 0.001) : 0.0;\n";
                    else
                        s += "    float lod = l > 0.0 ? 0.001 : 0.0;\n";
                }
                // The offset is added after the projective divide and after the level is computed,
                // because the derivative code above reads uv.
                if (IsBump(previous)) s += "    uv += bumpOffset;\n";
                if (ownLod)
                    s += Fmt("    tex = textureLod(T%d, uv, lod);\n", st);
                else
                    s += Fmt("    tex = texture(T%d, uv);\n", st);
                // The stage arithmetic gets straight colour: 0.25 at alpha 0.5 becomes 0.5. Zero
                // alpha gives black instead of a division by zero.
                if (pk.premultiplied & (1u << st))
                    s += "    tex.rgb = tex.a > 0.0 ? min(tex.rgb / tex.a, vec3(1.0)) : vec3(0.0);\n";
            }
        }
        if (bump) {
            s += Fmt("    vec4 m = P[%d];\n", pu::kBump + st);
            // A 2 × 2 matrix turns red and green into the offset. Only the very next stage uses
            // it.
            s += "    bumpOffset = vec2(tex.r * m.x + tex.g * m.z, tex.r * m.y + tex.g * m.w);\n";
            if (op == D3DTOP_BUMPENVMAPLUMINANCE)
                s += Fmt("    bumpLuminance = clamp(tex.b * P[%d].x + P[%d].y, 0.0, 1.0);\n", pu::kStage + st,
                         pu::kStage + st);
            // The colour passes CURRENT through (the diffuse colour at stage 0), and so does alpha.
            s += "    vec4 next = cur;\n";
        } else if (op == D3DTOP_DOTPRODUCT3) {
            s += "    vec4 next;\n";
            // Subtracting 0.5 from both and multiplying by 4 equals a dot product of the arguments
            // stretched to -1 to 1. Two copies of (0.5, 0.5, 1) give 4 × 0.25 = 1.
            s += "    next.rgb = vec3(clamp(4.0 * dot(" + Arg(sk.colourArg[0]) + ".rgb - 0.5, " + Arg(sk.colourArg[1]) +
                 ".rgb - 0.5), 0.0, 1.0));\n";
        } else {
            s += "    vec4 next;\n";
            s += "    next.rgb = " +
                 Operation(op, "rgb", Arg(sk.colourArg[0]), Arg(sk.colourArg[1]), Arg(sk.colourArg[0]) + ".a") + ";\n";
        }
        if (!bump) {
            if (sk.alphaOp == D3DTOP_DISABLE) {
                s += "    next.a = cur.a;\n";
            } else if (sk.alphaOp == D3DTOP_DOTPRODUCT3) {
                s += "    next.a = clamp(4.0 * (" + Arg(sk.alphaArg[0]) + ".a - 0.5) * (" + Arg(sk.alphaArg[1]) +
                     ".a - 0.5), 0.0, 1.0);\n";
            } else {
                s += "    next.a = " +
                     Operation(sk.alphaOp, "a", Arg(sk.alphaArg[0]), Arg(sk.alphaArg[1]), Arg(sk.alphaArg[0]) + ".a") +
                     ";\n";
            }
            // A colour dot product also fills alpha, overriding the alpha operation, so this must
            // follow it.
            if (op == D3DTOP_DOTPRODUCT3) s += "    next.a = next.r;\n";
        }
        // The luminance scales the colour of the stage after the bump stage, not the bump stage's
        // own, and leaves alpha alone.
        if (previous == D3DTOP_BUMPENVMAPLUMINANCE) s += "    next.rgb *= bumpLuminance;\n";
        // Results collect in next so that the alpha operation still sees the old cur while the
        // colour is being replaced.
        s += "    cur = next;\n    }\n";
        previous = op;
    }
    // Specular is added once, after all stages and before fog, and doesn't touch alpha.
    if (k.specular) s += "    cur.rgb = min(cur.rgb + specular.rgb, vec3(1.0));\n";
    if (k.fog) {
        // Table fog takes precedence over the per-vertex factor.
        if (k.fogTableMode != D3DFOG_NONE) {
            // An affine projection leaves w without any depth in it, so fog goes by z; otherwise 1
            // / gl_FragCoord.w gives back w.
            const bool fromZ = !l.pretransformed && k.affineProjection;
            s += fromZ ? "    float fd = gl_FragCoord.z;\n" : "    float fd = 1.0 / gl_FragCoord.w;\n";
            s += "    float f = " + FogFormula(k.fogTableMode, "fd") + ";\n";
            s += "    f = f >= 0.0 ? min(f, 1.0) : 0.0;\n";
        } else {
            s += "    float f = clamp(vFog, 0.0, 1.0);\n";
        }
        // f = 1 keeps the colour and f = 0 gives pure fog. Alpha is left out, so the alpha test
        // isn't affected by fog.
        s += "    cur.rgb = P[1].rgb + (cur.rgb - P[1].rgb) * f;\n";
    }
    if (k.alphaTest) {
        // Indexed by the D3DCMP values, which start at 1; entry 0 is a filler.
        static const char* kCompare[9] = {"", "false", "<", "==", "<=", ">", "!=", ">=", "true"};
        const DWORD f = k.alphaFunc;
        // The comparison is done on whole 8-bit values, so equality is exact: an alpha of 0.5
        // becomes 128. The reference in P[1].a must be on the same 0 to 255 scale.
        s += "    int alpha = int(clamp(cur.a, 0.0, 1.0) * 255.0 + 0.5);\n";
        s += "    int reference = int(P[1].a);\n";
        if (f == D3DCMP_NEVER)
            s += "    discard;\n";
        else if (f >= D3DCMP_LESS && f <= D3DCMP_GREATEREQUAL)
            s += Fmt("    if (!(alpha %s reference)) discard;\n", kCompare[f]);
    }
    // Zero bits mean the target isn't 16-bit, and the colour is written as it stands.
    if (pk.targetBits[0]) {
        // A 16-bit target's value as the rasterizer rounds it (with its 4 × 4 ordered dither when dithering),
        // written as the middle of the 8-bit codes of that step: whether the GL converts to the channel's bits
        // directly or through 8 bits, rounding or truncating, it keeps the step.
        if (pk.dither)
            s += "    const float bayer[16] = float[16](0.5, 8.5, 2.5, 10.5, 12.5, 4.5, 14.5, 6.5, 3.5, 11.5, 1.5, "
                 "9.5, 15.5, 7.5, 13.5, 5.5);\n"
                 "    ivec2 q = ivec2(gl_FragCoord.xy) & 3;\n"
                 "    float bias = bayer[q.y * 4 + q.x] / 16.0;\n";
        else
            s += "    float bias = 0.5;\n";
        s += Fmt("    vec3 levels = vec3(%d.0, %d.0, %d.0);\n", (1 << pk.targetBits[0]) - 1,
                 (1 << pk.targetBits[1]) - 1, (1 << pk.targetBits[2]) - 1);
        s += Fmt("    vec3 steps = vec3(%d.0, %d.0, %d.0);\n", 1 << (8 - pk.targetBits[0]), 1 << (8 - pk.targetBits[1]),
                 1 << (8 - pk.targetBits[2]));
        // For a 5-bit channel levels is 31 and steps is 8. Without dither, 0.5 gives floor(15.5 +
        // 0.5) = 16, covering codes 128 to 135, and 131.5 / 255 is written. Dither only moves the
        // bias, between 0.5 / 16 and 15.5 / 16.
        s += "    cur.rgb = (floor(clamp(cur.rgb, 0.0, 1.0) * levels + bias) * steps + (steps - 1.0) * 0.5) / 255.0;\n";
    }
    s += "    fragColour = cur;\n}\n";
    return s;
}

}  // namespace

// Both stages must come from the same key, since their shared variables are declared from it on
// each side.
ShaderSource GenerateShaders(const ProgramKey& key) { return {VertexShader(key), FragmentShader(key)}; }

}  // namespace gl::detail
