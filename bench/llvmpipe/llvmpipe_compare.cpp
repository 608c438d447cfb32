// The demo's bump workload drawn by our rasterizer and by Mesa's llvmpipe (OpenGL ES 3 through a surfaceless
// EGL display) in one run: a full-screen quad of base texture × diffuse colour, a du/dv bump map perturbing
// an environment lookup (× 2) and the specular colour added, 16-bit textures as the demo loads them, a
// 16-bit depth buffer tested and written, a 32-bit target. Prints pixels per CPU-second of each and the ratio.
//
// Usage: llvmpipe_compare [--size WxH] [--frames N] [--threads N] [--layers N]
// --layers N draws the quad N times a frame at one depth (every layer passes LESSEQUAL and is shaded): the
// draw-bound case, where the per-pixel work of the shaders counts and not the clear.
// Without --threads it runs itself once with 1 and once with 2 threads (llvmpipe's LP_NUM_THREADS is read
// when its screen is created, so each count gets a process of its own).
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/raster/raster.h"
#include "tests/common/pixel_formats.h"

namespace {

// Draws one scene with two renderers in a process and compares what they cost. main turns the
// arguments into Options; given a thread count it sets the environment and calls RunOne, otherwise
// it runs the program again once for each count. RunOne builds the Textures, passes them to
// RunLlvmpipe and then RunOurs, and prints rates from the two Results. Quad and kBumpMatrix feed
// both paths, but filters, colour arithmetic and depth rules are written once for each renderer,
// so a change to one side has to be made on the other too.
struct Options {
    int width = 1024, height = 768, frames = 60, threads = 0, layers = 1;
};

// RUSAGE_SELF adds up user and system time over all threads of the process, so worker threads
// count in full: two threads busy for the same 10 ms give 20 ms here and 10 ms in WallSeconds.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + 1e-6 * (u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The zero point of steady_clock is arbitrary, so only the difference between two calls means
// anything.
double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The textures, identical for both renderers: a 256 × 256 565 base, a 256 × 256 du/dv map of signed bytes,
// a 16 × 16 565 environment.
struct Textures {
    std::vector<uint16_t> base = std::vector<uint16_t>(256 * 256);
    std::vector<uint16_t> bump = std::vector<uint16_t>(256 * 256);  // du in the low byte, dv in the high byte
    std::vector<uint16_t> env = std::vector<uint16_t>(16 * 16);
    Textures() {
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                // Scales 0..255 to the full range of each field, 31 or 63, so no field spills into
                // its neighbour. At x = 255, y = 0 this gives r = 31, g = 63, b = 0, packed as
                // 0xFFE0.
                const int r = (x * 31) / 255, g = ((x ^ y) * 63) / 255, b = (y * 31) / 255;
                base[y * 256 + x] = static_cast<uint16_t>((r << 11) | (g << 5) | b);
                const double a = 0.1 * x, c = 0.13 * y;
                // The factor 60 keeps du and dv inside a signed byte. At x = 0, y = 0 du is 0 and
                // dv is 60, stored as 0x3C00.
                const int du = static_cast<int>(std::lround(60 * std::sin(a) * std::cos(c)));
                const int dv = static_cast<int>(std::lround(60 * std::cos(a + c)));
                // The masks drop the sign extension of a negative value: du = -1 becomes 0xFF and
                // leaves the dv byte alone.
                bump[y * 256 + x] = static_cast<uint16_t>((du & 255) | ((dv & 255) << 8));
            }
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Distance from the centre, scaled so that the corners come to about 1. hypot(7.5,
                // 7.5) is 10.607, slightly more than the divisor, hence the clamp at zero below.
                // The four middle texels have d = 0.067 and v = 28, packed as 0xE71F; the corners
                // keep only blue, 0x001F.
                const double d = std::hypot(x - 7.5, y - 7.5) / 10.6;
                const int v = static_cast<int>(31 * std::max(0.0, 1.0 - d));
                env[y * 16 + x] = static_cast<uint16_t>((v << 11) | ((v * 2) << 5) | 31);
            }
    }
};

// With zeros off the diagonal du moves only u and dv only v. The largest stored value, 60, reads
// as 60/127 = 0.47 in OpenGL, so the lookup shifts by at most 0.24 of the environment, nearly 4 of
// its 16 texels.
constexpr float kBumpMatrix[4] = {0.5f, 0.0f, 0.0f, 0.5f};  // 00, 01, 10, 11

// Vertices in screen space (pretransformed): x, y, z, rhw, diffuse, specular, three coordinate sets.
struct Vertex {
    // The field order is a contract with the fvf flags in RunOurs and the attribute pointers in
    // RunLlvmpipe; change all three together. Four floats, two DWORDs and six floats make 48 bytes
    // without padding.
    float x, y, z, rhw;
    // Direct3D packs colours as 0xAARRGGBB, which lies in little-endian memory as B, G, R, A,
    // while the OpenGL path reads the bytes as R, G, B, A. The colours in Quad are greys, so the
    // order makes no difference; a tinted vertex would differ between the renderers.
    DWORD diffuse, specular;
    float u0, v0, u1, v1, u2, v2;
};

std::vector<Vertex> Quad(int w, int h) {
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    return {{0, 0, 0.5f, 1, 0xFFE0E0E0, 0x00101010, 0, 0, 0, 0, 0.1f, 0.1f},
            {fw, 0, 0.5f, 1, 0xFFC0C0C0, 0x00202020, 4, 0, 4, 0, 0.9f, 0.1f},
            {0, fh, 0.5f, 1, 0xFFFFFFFF, 0x00000000, 0, 3, 0, 3, 0.1f, 0.9f},
            {fw, fh, 0.5f, 1, 0xFFA0A0A0, 0x00303030, 4, 3, 4, 3, 0.9f, 0.9f}};
}

// pixels counts the quads' pixels and not those of the clear, although cpu and wall include the
// clear's time. More layers make that share smaller.
struct Result {
    double cpu = 0, wall = 0;
    long long pixels = 0;
};

// ---------------------------------------------------------------------------------------------
// Our rasterizer
// ---------------------------------------------------------------------------------------------
Result RunOurs(const Options& o, const Textures& t) {
    using ddtest::Bump;
    using ddtest::Depth;
    using ddtest::Rgb;
    std::vector<uint32_t> colour(static_cast<size_t>(o.width) * o.height);
    std::vector<uint16_t> depth(static_cast<size_t>(o.width) * o.height);
    raster::RenderTarget target;
    raster::SurfaceView colourView, depthView;
    // The views borrow the vectors' memory, so the vectors must not be resized while target is in
    // use. Pitches are in bytes: 4 a pixel for colour, 2 for depth.
    colourView.bits = reinterpret_cast<BYTE*>(colour.data());
    colourView.pitch = o.width * 4;
    colourView.width = o.width;
    colourView.height = o.height;
    colourView.format = Rgb(32, 0xFF0000, 0xFF00, 0xFF);
    depthView.bits = reinterpret_cast<BYTE*>(depth.data());
    depthView.pitch = o.width * 2;
    depthView.width = o.width;
    depthView.height = o.height;
    depthView.format = Depth(16, 0xFFFF);
    target.colour = colourView;
    // Depth goes in by address, so depthView has to outlive the last draw.
    target.depth = &depthView;

    auto view = [](const void* bits, int size, const DDPIXELFORMAT& f) {
        raster::TextureView v;
        // The view's pointer is not const, hence the const_cast; the memory still belongs to
        // Textures.
        v.levels[0].bits = static_cast<BYTE*>(const_cast<void*>(bits));
        v.levels[0].pitch = size * 2;
        v.levels[0].width = v.levels[0].height = size;
        v.levels[0].format = f;
        v.levelCount = 1;
        return v;
    };
    const raster::TextureView base = view(t.base.data(), 256, Rgb(16, 0xF800, 0x07E0, 0x001F));
    const raster::TextureView bump = view(t.bump.data(), 256, Bump(16, 0xFF, 0xFF00, 0));
    const raster::TextureView env = view(t.env.data(), 16, Rgb(16, 0xF800, 0x07E0, 0x001F));

    raster::PipelineState s;
    // Has to come first, because the assignments below replace single entries of the defaults.
    raster::SetDefaultStates(s);
    s.viewport = {0, 0, static_cast<DWORD>(o.width), static_cast<DWORD>(o.height), 0, 1};
    s.renderStates[D3DRENDERSTATE_SPECULARENABLE] = TRUE;
    s.renderStates[D3DRENDERSTATE_CULLMODE] = D3DCULL_NONE;
    s.textures[0] = &base;
    s.textures[1] = &bump;
    s.textures[2] = &env;
    auto bits = [](float f) {
        // The state arrays hold DWORDs, so a float is stored by its bit pattern: 0.5f becomes
        // 0x3F000000, where a plain conversion would give 0.
        DWORD d;
        std::memcpy(&d, &f, 4);
        return d;
    };
    auto* ts = s.stageStates;
    for (int i = 0; i < 3; ++i) {
        ts[i][D3DTSS_MINFILTER] = D3DTFN_LINEAR;
        ts[i][D3DTSS_MAGFILTER] = D3DTFG_LINEAR;
        ts[i][D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(i);
        ts[i][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        // Stage 0 starts from the vertex colour, the later stages from the result so far.
        ts[i][D3DTSS_COLORARG2] = i == 0 ? D3DTA_DIFFUSE : D3DTA_CURRENT;
    }
    ts[0][D3DTSS_COLOROP] = D3DTOP_MODULATE;
    // BUMPENVMAP passes the colour of stage 0 on unchanged and shifts the coordinates of the next
    // stage, so the environment has to follow directly in stage 2.
    ts[1][D3DTSS_COLOROP] = D3DTOP_BUMPENVMAP;
    ts[1][D3DTSS_BUMPENVMAT00] = bits(kBumpMatrix[0]);
    ts[1][D3DTSS_BUMPENVMAT01] = bits(kBumpMatrix[1]);
    ts[1][D3DTSS_BUMPENVMAT10] = bits(kBumpMatrix[2]);
    ts[1][D3DTSS_BUMPENVMAT11] = bits(kBumpMatrix[3]);
    ts[2][D3DTSS_COLOROP] = D3DTOP_MODULATE2X;
    // Ends the cascade; specular is added to what stage 2 leaves, as in the last line of the
    // fragment shader.
    ts[3][D3DTSS_COLOROP] = D3DTOP_DISABLE;

    raster::Rasterizer r;
    r.SetThreadCount(o.threads);
    const std::vector<Vertex> quad = Quad(o.width, o.height);
    const DWORD fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX3;
    auto frame = [&] {
        r.Clear(target, s.viewport, 0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        for (int l = 0; l < o.layers; ++l) r.Draw(s, target, D3DPT_TRIANGLESTRIP, fvf, quad.data(), 4, nullptr, 0);
    };
    frame();  // warm-up: the workers start, the caches fill
    Result res;
    const double cpu0 = CpuSeconds(), wall0 = WallSeconds();
    for (int f = 0; f < o.frames; ++f) frame();
    res.cpu = CpuSeconds() - cpu0;
    res.wall = WallSeconds() - wall0;
    // The cast makes the whole product 64-bit. The defaults give 1024 × 768 × 60 × 1 = 47,185,920,
    // but with 1000 layers an int would overflow.
    res.pixels = static_cast<long long>(o.width) * o.height * o.frames * o.layers;
    return res;
}

// ---------------------------------------------------------------------------------------------
// llvmpipe
// ---------------------------------------------------------------------------------------------
const char* kVertexShader = R"(#version 300 es
uniform vec2 screen;
layout(location = 0) in vec4 position;  // x, y in pixels, z, rhw
layout(location = 1) in vec4 diffuse;
layout(location = 2) in vec4 specular;
layout(location = 3) in vec2 uv0;
layout(location = 4) in vec2 uv1;
layout(location = 5) in vec2 uv2;
out vec4 vDiffuse;
out vec3 vSpecular;
out vec2 vUv0, vUv1, vUv2;
void main() {
    gl_Position = vec4(position.x / screen.x * 2.0 - 1.0, 1.0 - position.y / screen.y * 2.0, position.z * 2.0 - 1.0, 1.0);
    vDiffuse = diffuse;
    vSpecular = specular.rgb;
    vUv0 = uv0;
    vUv1 = uv1;
    vUv2 = uv2;
}
)";

const char* kFragmentShader = R"(#version 300 es
precision highp float;
uniform sampler2D base, bump, env;
uniform mat2 bumpMatrix;
in vec4 vDiffuse;
in vec3 vSpecular;
in vec2 vUv0, vUv1, vUv2;
out vec4 colour;
void main() {
    vec3 c = texture(base, vUv0).rgb * vDiffuse.rgb;
    vec2 offset = bumpMatrix * texture(bump, vUv1).rg;
    vec3 e = texture(env, vUv2 + offset).rgb;
    colour = vec4(min(min(c * e * 2.0, 1.0) + vSpecular, 1.0), 1.0);
}
)";

// A shader that does not compile prints the driver's log and ends the process, so callers get a
// usable name or do not return.
GLuint Compile(GLenum type, const char* source) {
    const GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        std::fprintf(stderr, "shader: %s\n", log);
        std::exit(1);
    }
    return s;
}

// Returns false if the display, context or framebuffer cannot be had, and leaves res untouched
// then. The OpenGL calls depend on the context made current here.
bool RunLlvmpipe(const Options& o, const Textures& t, Result& res, std::string& renderer) {
    auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getDisplay) return false;
    EGLDisplay display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return false;
    eglBindAPI(EGL_OPENGL_ES_API);
    // EGL_SURFACE_TYPE defaults to EGL_WINDOW_BIT, which a display without windows need not offer,
    // so it is left open. Drawing goes to a framebuffer object and needs no EGL surface.
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_DONT_CARE,
                                       EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0) return false;
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) return false;
    // The string takes a copy while the context is current; RunOne prints it after the context is
    // gone.
    renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));

    GLuint fbo, colour, depth;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, o.width, o.height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, o.width, o.height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    glViewport(0, 0, o.width, o.height);

    const GLuint program = glCreateProgram();
    glAttachShader(program, Compile(GL_VERTEX_SHADER, kVertexShader));
    glAttachShader(program, Compile(GL_FRAGMENT_SHADER, kFragmentShader));
    glLinkProgram(program);
    glUseProgram(program);
    // Uniform calls act on the program in use, so they have to follow glUseProgram.
    glUniform2f(glGetUniformLocation(program, "screen"), static_cast<float>(o.width), static_cast<float>(o.height));
    // GL matrices are column-major: column 0 is (m00, m01), so offset = du · (m00, m01) + dv · (m10, m11).
    glUniformMatrix2fv(glGetUniformLocation(program, "bumpMatrix"), 1, GL_FALSE, kBumpMatrix);

    GLuint textures[3];
    glGenTextures(3, textures);
    auto upload = [&](int unit, GLuint name, int size, GLenum internal, GLenum format, GLenum type, const void* data) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        glTexImage2D(GL_TEXTURE_2D, 0, internal, size, size, 0, format, type, data);
        // Only level 0 is uploaded. OpenGL's default minifying filter expects mipmaps, and without
        // them the texture would be incomplete and not sample its image.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    };
    upload(0, textures[0], 256, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, t.base.data());
    // The low byte becomes r and the high byte g, each a signed fraction: 0x3C00 reads as (0,
    // 60/127).
    upload(1, textures[1], 256, GL_RG8_SNORM, GL_RG, GL_BYTE, t.bump.data());
    upload(2, textures[2], 16, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, t.env.data());
    // Samplers take unit numbers, not texture names; these match the first argument of upload.
    glUniform1i(glGetUniformLocation(program, "base"), 0);
    glUniform1i(glGetUniformLocation(program, "bump"), 1);
    glUniform1i(glGetUniformLocation(program, "env"), 2);

    const std::vector<Vertex> quad = Quad(o.width, o.height);
    GLuint buffer;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quad.size() * sizeof(Vertex)), quad.data(), GL_STATIC_DRAW);
    const GLsizei stride = sizeof(Vertex);
    // With a buffer bound to GL_ARRAY_BUFFER the last argument is a byte offset into it. The
    // indices 0 to 5 match the locations in the vertex shader.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, x)));
    // GL_TRUE scales the bytes to 0..1, so 0xE0 arrives as 224/255 = 0.88.
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(Vertex, diffuse)));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(Vertex, specular)));
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, u0)));
    glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, u1)));
    glVertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, u2)));
    for (GLuint i = 0; i < 6; ++i) glEnableVertexAttribArray(i);
    glEnable(GL_DEPTH_TEST);
    // The layers share one depth. With GL_LESS only the first would pass, and res.pixels would
    // count pixels that were never shaded.
    glDepthFunc(GL_LEQUAL);
    glClearColor(0, 0, 0, 1);

    auto frame = [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (int l = 0; l < o.layers; ++l) glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // OpenGL may queue the draws; waiting here puts their cost between the two clock readings.
        glFinish();
    };
    frame();  // warm-up: shaders compiled, threads started
    const double cpu0 = CpuSeconds(), wall0 = WallSeconds();
    for (int f = 0; f < o.frames; ++f) frame();
    res.cpu = CpuSeconds() - cpu0;
    res.wall = WallSeconds() - wall0;
    res.pixels = static_cast<long long>(o.width) * o.height * o.frames * o.layers;
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglTerminate(display);
    return true;
}

int RunOne(const Options& o) {
    const Textures textures;
    Result gl;
    std::string renderer;
    if (!RunLlvmpipe(o, textures, gl, renderer)) {
        std::fprintf(stderr, "llvmpipe_compare: no OpenGL ES 3 context on a surfaceless EGL display\n");
        return 1;
    }
    const Result ours = RunOurs(o, textures);
    // 47,185,920 pixels in 0.5 CPU-seconds print as 94.4 Mpixels per CPU-second and, over 60
    // frames, 8.33 ms CPU a frame.
    const double oursRate = ours.pixels / ours.cpu, glRate = gl.pixels / gl.cpu;
    std::printf("%d thread%s, %dx%d, %d frames of %d layer%s\n", o.threads, o.threads == 1 ? "" : "s", o.width,
                o.height, o.frames, o.layers, o.layers == 1 ? "" : "s");
    std::printf("  ours      %8.1f Mpixels per CPU-second (%.2f ms CPU, %.2f ms wall a frame)\n", oursRate / 1e6,
                1e3 * ours.cpu / o.frames, 1e3 * ours.wall / o.frames);
    std::printf("  llvmpipe  %8.1f Mpixels per CPU-second (%.2f ms CPU, %.2f ms wall a frame; %s)\n", glRate / 1e6,
                1e3 * gl.cpu / o.frames, 1e3 * gl.wall / o.frames, renderer.c_str());
    // Above 1, ours draws more pixels for the same CPU time.
    std::printf("  ratio     %8.2f\n", oursRate / glRate);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--size" && i + 1 < argc && std::sscanf(argv[i + 1], "%dx%d", &o.width, &o.height) == 2) {
            ++i;
        } else if (a == "--frames" && i + 1 < argc) {
            // atoi gives 0 for text that is no number, which the range check below rejects for
            // frames and layers. For threads 0 is allowed and means both counts.
            o.frames = std::atoi(argv[++i]);
        } else if (a == "--threads" && i + 1 < argc) {
            o.threads = std::atoi(argv[++i]);
        } else if (a == "--layers" && i + 1 < argc) {
            o.layers = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--size WxH] [--frames N] [--threads N] [--layers N]\n", argv[0]);
            return a == "--help" ? 0 : 2;
        }
    }
    if (o.width < 16 || o.height < 16 || o.width > 8192 || o.height > 8192 || o.frames < 1 || o.threads < 0 ||
        o.threads > 16 || o.layers < 1 || o.layers > 1000) {
        std::fprintf(stderr,
                     "llvmpipe_compare: size 16 to 8192, at least one frame, 1 to 16 threads, 1 to 1000 layers\n");
        return 2;
    }
    // llvmpipe, whatever hardware there is, with the same number of threads as ours.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    if (o.threads > 0) {
        // Has to be set before RunOne creates the EGL display.
        setenv("LP_NUM_THREADS", std::to_string(o.threads).c_str(), 1);
        return RunOne(o);
    }
    int status = 0;
    for (int threads : {1, 2}) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            const std::string size = std::to_string(o.width) + "x" + std::to_string(o.height);
            const std::string frames = std::to_string(o.frames), count = std::to_string(threads);
            const std::string layers = std::to_string(o.layers);
            // /proc/self/exe names the running program whatever the working directory. The child
            // gets --threads, so it takes the branch above and does not fork again.
            execl("/proc/self/exe", argv[0], "--size", size.c_str(), "--frames", frames.c_str(), "--threads",
                  count.c_str(), "--layers", layers.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit skips the exit handlers and stream buffers copied
            // from the parent.
            _exit(127);
        }
        int result = 1;
        // Waiting inside the loop keeps the two runs from competing for processors. A failed run
        // sets the exit status, but the next count is still tried.
        if (child < 0 || waitpid(child, &result, 0) < 0 || !WIFEXITED(result) || WEXITSTATUS(result) != 0) status = 1;
    }
    return status;
}
