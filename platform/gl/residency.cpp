// The GPU copies of surfaces and their coherence with memory. Each surface the GPU uses (by the id the device
// gives it) has one copy: a texture chain, a render target's colour texture or a depth (and stencil) texture.
// Memory and copy are each either current or stale: the CPU's writes make the copy stale (uploaded again before
// its next use), the GPU's draws make the memory stale (read back before the CPU's next access: ReadBack for
// colour, which DirectDraw's pending-work hook runs before any access to display memory, and the access hook
// for one surface, depth buffers included).
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/ddraw/gpu_residency_hook.h"
#include "platform/gl/gl_internal.h"

namespace gl::detail {

// BindTarget and TextureOf find or make the Copy of each surface a draw needs and upload it where
// copyStale is set; TargetDrawn then sets memoryStale on what the draw wrote. The access hook and
// ReadBack go the other way and turn memoryStale back into pixels in memory. All of them share the
// maps behind R() and the remembered draw framebuffer. The hooks and ReadBack reach that state
// through OnGlThread, while BindTarget, TargetDrawn and TextureOf touch it directly and so have to
// be called on that thread. Nothing reaches the GPU through the hooks until ContextMade has run.
Live& LiveObjects() {
    static Live live;
    return live;
}

// Goes up whenever code here binds or deletes a texture, so whoever remembers the texture bindings
// can compare numbers and learn that the memory of them is out of date.
unsigned& TextureBindEpoch() {
    static unsigned epoch = 0;
    return epoch;
}

namespace {

enum class Kind : uint8_t { Texture, Colour, Depth };

// The two flags are independent of the texture's existence: with both clear, memory and texture
// hold the same pixels. Which of the later fields mean anything depends on kind.
struct Copy {
    Kind kind = Kind::Texture;
    GLuint texture = 0;
    bool copyStale = false;    // memory changed since the upload
    bool memoryStale = false;  // the GPU drew since the last read-back
    // Holds the caller's pointer without owning the memory, so the id has to be forgotten before
    // that memory goes away.
    ImageView view;            // the memory as last seen (read-backs go there)
    // Textures: the levels' ids, memory and palettes as uploaded, and the base level in force.
    std::vector<ImageView> levels;
    // A snapshot of the top level's 256 entries, empty when it had no palette. TextureOf compares
    // it with the live palette, since palette changes leave the index memory untouched.
    std::vector<PALETTEENTRY> palette;
    Upload upload;
    // Mirrors GL_TEXTURE_BASE_LEVEL of the texture. Zero is GL's default, so a new texture needs
    // no call to agree with it.
    int baseLevel = 0;
    // Render targets
    TargetFormat format;
    // Depth buffers
    int depthBits = 0, stencilBits = 0;
    DWORD zMask = 0, stencilMask = 0;
};

struct Residency {
    std::unordered_map<const void*, Copy> copies;
    std::unordered_map<const void*, const void*> levelOwner;             // a texture's lower level: its top level
    // An ordered map, because std::pair has no standard hash. The second id is null for a target
    // drawn without depth, so one colour surface can have several framebuffers.
    std::map<std::pair<const void*, const void*>, GLuint> framebuffers;  // (colour, depth)
    // Shared conversion buffer for UploadColour, ReadColour and TextureOf. Each use overwrites it,
    // so its contents must not be relied on after another of them has run.
    std::vector<uint8_t> scratch;
};

Residency& R() {
    static Residency* r = new Residency;  // never destroyed: surfaces released while the program ends use it
    return *r;
}

// Binds on the active unit for an upload or a parameter.
void BindTexture(GLuint t) {
    glBindTexture(GL_TEXTURE_2D, t);
    ++TextureBindEpoch();
}

// The framebuffer bound for drawing, so that a draw on the same target binds nothing.
GLuint drawFramebuffer = 0;

// Deleting a texture also unbinds it in the current context, and GL may hand out the same name
// again. A remembered binding could then match the wrong texture, hence the epoch step. Zero means
// no texture and is ignored.
void DeleteTexture(GLuint& t) {
    if (!t) return;
    ++TextureBindEpoch();
    glDeleteTextures(1, &t);
    t = 0;
    --LiveObjects().textures;
}

// Storage for one level of a render target or depth buffer.
void Allocate(GLenum internal, DWORD width, DWORD height) {
    // With a null pointer no pixels are read, but format and type must still be a pair GL accepts
    // for the internal format, which OpenGL ES checks strictly. The defaults serve the RGBA8 case.
    GLenum format = GL_RGBA, type = GL_UNSIGNED_BYTE;
    switch (internal) {
        case GL_RGB565: format = GL_RGB, type = GL_UNSIGNED_SHORT_5_6_5; break;
        case GL_RGB5_A1: type = GL_UNSIGNED_SHORT_5_5_5_1; break;
        case GL_RGBA4: type = GL_UNSIGNED_SHORT_4_4_4_4; break;
        case GL_DEPTH_COMPONENT16: format = GL_DEPTH_COMPONENT, type = GL_UNSIGNED_SHORT; break;
        case GL_DEPTH_COMPONENT24:
        case GL_DEPTH_COMPONENT32: format = GL_DEPTH_COMPONENT, type = GL_UNSIGNED_INT; break;
        case GL_DEPTH_COMPONENT32F: format = GL_DEPTH_COMPONENT, type = GL_FLOAT; break;
        case GL_DEPTH24_STENCIL8: format = GL_DEPTH_STENCIL, type = GL_UNSIGNED_INT_24_8; break;
        default: break;
    }
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, format, type, nullptr);
    // Only level 0 exists. Ending the chain there keeps the texture complete even when a sampler
    // with a mipmap filter reads it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

GLuint NewTexture() {
    GLuint t = 0;
    glGenTextures(1, &t);
    ++LiveObjects().textures;
    return t;
}

// Leaves out the id and the palette pointer, so callers that care about those compare them
// separately. A changed pitch or format counts as different memory even at the same address.
bool SameMemory(const ImageView& a, const ImageView& b) {
    return a.bits == b.bits && a.pitch == b.pitch && a.width == b.width && a.height == b.height &&
           std::memcmp(&a.format, &b.format, sizeof a.format) == 0;
}

// ------------------------------------------------------------------------------------------------------------
// Colour targets
// ------------------------------------------------------------------------------------------------------------
void SetPack(const ImageView& v, const TargetFormat& f, bool pack) {
    const GLenum alignment = pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT;
    const GLenum rowLength = pack ? GL_PACK_ROW_LENGTH : GL_UNPACK_ROW_LENGTH;
    // GL counts the row length in pixels, so the pitch must be a whole number of them. A 100-pixel
    // row of 2-byte pixels with a pitch of 208 gives a row length of 104, and GL skips the 4 spare
    // pixels.
    if (f.readFormat && v.pitch % f.bytes == 0) {
        glPixelStorei(alignment, 1);
        glPixelStorei(rowLength, static_cast<GLint>(v.pitch / f.bytes));
    } else {
        glPixelStorei(alignment, 4);
        glPixelStorei(rowLength, 0);
    }
}

// When GL can read the surface's own layout, the pixels go straight from its memory; otherwise
// each row is converted to RGBA8 in scratch. Memory row 0 becomes texture row 0 either way, with
// no vertical flip.
void UploadColour(Copy& c) {
    const ImageView& v = c.view;
    const TargetFormat& f = c.format;
    BindTexture(c.texture);
    if (f.readFormat && v.pitch % f.bytes == 0) {
        SetPack(v, f, false);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(v.width), static_cast<GLsizei>(v.height),
                        f.readFormat, f.readType, v.bits);
        // The conversion path below sets just the alignment and relies on a row length of 0, so
        // the surface's pitch must not stay in force.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    } else {
        std::vector<uint8_t>& rgba = R().scratch;
        rgba.resize(static_cast<size_t>(v.width) * v.height * 4);
        for (DWORD y = 0; y < v.height; ++y)
            UnpackRgba8(f, v.bits + static_cast<size_t>(y) * v.pitch, &rgba[static_cast<size_t>(y) * v.width * 4],
                        static_cast<int>(v.width));
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(v.width), static_cast<GLsizei>(v.height), GL_RGBA,
                        GL_UNSIGNED_BYTE, rgba.data());
    }
    ++LiveObjects().uploads;
    c.copyStale = false;
}

// Any framebuffer with the copy attached, for reading it.
GLuint FramebufferWith(const void* id, const Copy& c) {
    for (auto& [ids, fb] : R().framebuffers)
        if (ids.first == id || ids.second == id) return fb;
    (void)c;
    return 0;
}

// The mirror of UploadColour, with the same choice between a direct transfer and rows converted
// through scratch. Without a framebuffer or memory it returns early and leaves memoryStale set.
void ReadColour(const void* id, Copy& c) {
    const GLuint fb = FramebufferWith(id, c);
    if (!fb || !c.view.bits) return;
    const ImageView& v = c.view;
    const TargetFormat& f = c.format;
    // Binds the read target alone, so the draw binding that drawFramebuffer remembers stays true.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    if (f.readFormat && v.pitch % f.bytes == 0) {
        SetPack(v, f, true);
        glReadPixels(0, 0, static_cast<GLsizei>(v.width), static_cast<GLsizei>(v.height), f.readFormat, f.readType,
                     v.bits);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    } else {
        std::vector<uint8_t>& rgba = R().scratch;
        rgba.resize(static_cast<size_t>(v.width) * v.height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, static_cast<GLsizei>(v.width), static_cast<GLsizei>(v.height), GL_RGBA, GL_UNSIGNED_BYTE,
                     rgba.data());
        for (DWORD y = 0; y < v.height; ++y)
            PackRgba8(f, &rgba[static_cast<size_t>(y) * v.width * 4], v.bits + static_cast<size_t>(y) * v.pitch,
                      static_cast<int>(v.width));
    }
    ++LiveObjects().readBacks;
    c.memoryStale = false;
}

// ------------------------------------------------------------------------------------------------------------
// Depth buffers: 16-bit depth, 24-bit depth with up to 8 bits of stencil, 32-bit depth
// ------------------------------------------------------------------------------------------------------------
bool DescribeDepth(const DDPIXELFORMAT& f, Copy& c) {
    const DWORD bits = f.dwZBufferBitDepth;
    DWORD mask = f.dwZBitMask;
    if (bits == 16) {
        if (mask == 0) mask = 0xFFFF;
    } else if (bits == 24 || bits == 32) {
        if (mask == 0) mask = bits == 32 && !(f.dwFlags & DDPF_STENCILBUFFER) ? 0xFFFFFFFF : 0x00FFFFFF;
    } else {
        return false;
    }
    c.zMask = mask;
    c.depthBits = std::popcount(mask);
    c.stencilMask = (f.dwFlags & DDPF_STENCILBUFFER) ? f.dwStencilBitMask : 0;
    c.stencilBits = std::popcount(c.stencilMask);
    return c.stencilBits <= 8;
}

// Any stencil forces the packed format, whatever the depth size. OpenGL ES has no 32-bit integer
// depth format, so it gets the float one, which UploadDepth must then feed with floats.
GLenum DepthInternal(const Copy& c) {
    if (c.stencilBits) return GL_DEPTH24_STENCIL8;
    if (c.depthBits <= 16) return GL_DEPTH_COMPONENT16;
    if (c.depthBits <= 24) return GL_DEPTH_COMPONENT24;
    return Context().es ? GL_DEPTH_COMPONENT32F : GL_DEPTH_COMPONENT32;
}

// Copying bytes avoids an unaligned read, and starting from zero leaves the upper half clear for a
// 2-byte pixel.
uint32_t LoadWord(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    std::memcpy(&v, p, static_cast<size_t>(bytes));
    return v;
}

// The depth (as 32-bit unsigned normalised) and stencil of each pixel, packed as GL_UNSIGNED_INT_24_8 or
// GL_UNSIGNED_INT.
void UploadDepth(Copy& c) {
    const ImageView& v = c.view;
    const int bytes = v.format.dwZBufferBitDepth == 16 ? 2 : 4;
    const int zShift = std::countr_zero(c.zMask), sShift = c.stencilMask ? std::countr_zero(c.stencilMask) : 0;
    const int zBits = c.depthBits;
    std::vector<uint32_t> words(static_cast<size_t>(v.width) * v.height);
    for (DWORD y = 0; y < v.height; ++y) {
        const uint8_t* row = v.bits + static_cast<size_t>(y) * v.pitch;
        for (DWORD x = 0; x < v.width; ++x) {
            const uint32_t w = LoadWord(row + x * bytes, bytes);
            const uint64_t z = zBits >= 32 ? w : (w & c.zMask) >> zShift;
            const uint64_t max = zBits >= 32 ? 0xFFFFFFFFull : (1ull << zBits) - 1;
            // Scales by the ratio of the two maxima, rounded, so that the farthest depth stays the
            // farthest. For 16 bits, 0x8000 becomes 0x80008000 and 0xFFFF becomes 0xFFFFFFFF; a
            // plain shift would end at 0xFFFF0000. The 64-bit product has room even for 32-bit
            // depths.
            const uint32_t z32 = static_cast<uint32_t>((z * 0xFFFFFFFFull + max / 2) / max);
            if (c.stencilBits) {
                const uint32_t s = (w & c.stencilMask) >> sShift;
                // The packed layout keeps depth in the upper 24 bits and stencil in the lower 8.
                // Cutting off the low byte loses nothing for a 24-bit depth, because the scaling
                // above leaves its value intact in the upper bits.
                words[y * v.width + x] = (z32 & 0xFFFFFF00u) | s;
            } else {
                words[y * v.width + x] = z32;
            }
        }
    }
    BindTexture(c.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (c.stencilBits)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(v.width), static_cast<GLsizei>(v.height),
                        GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, words.data());
    else if (DepthInternal(c) == GL_DEPTH_COMPONENT32F) {
        std::vector<float> f(words.size());
        // Divides in double, since a float cannot represent 4294967295; the largest word gives
        // exactly 1.0.
        for (size_t i = 0; i < words.size(); ++i) f[i] = static_cast<float>(words[i] / 4294967295.0);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(v.width), static_cast<GLsizei>(v.height),
                        GL_DEPTH_COMPONENT, GL_FLOAT, f.data());
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(v.width), static_cast<GLsizei>(v.height),
                        GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, words.data());
    }
    ++LiveObjects().uploads;
    c.copyStale = false;
}

void ReadDepth(const void* id, Copy& c) {
    // Cleared before the early returns, so a depth buffer that cannot be read is not tried again
    // on each access.
    c.memoryStale = false;
    if (!ContextAbilities().depthReadBack) return;  // OpenGL ES reads no depth: the memory keeps what it had
    const GLuint fb = FramebufferWith(id, c);
    if (!fb || !c.view.bits) return;
    const ImageView& v = c.view;
    std::vector<uint32_t> words(static_cast<size_t>(v.width) * v.height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    if (c.stencilBits)
        glReadPixels(0, 0, static_cast<GLsizei>(v.width), static_cast<GLsizei>(v.height), GL_DEPTH_STENCIL,
                     GL_UNSIGNED_INT_24_8, words.data());
    else
        glReadPixels(0, 0, static_cast<GLsizei>(v.width), static_cast<GLsizei>(v.height), GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_INT, words.data());
    const int bytes = v.format.dwZBufferBitDepth == 16 ? 2 : 4;
    const int zShift = std::countr_zero(c.zMask), sShift = c.stencilMask ? std::countr_zero(c.stencilMask) : 0;
    const int zBits = c.depthBits;
    for (DWORD y = 0; y < v.height; ++y) {
        uint8_t* row = v.bits + static_cast<size_t>(y) * v.pitch;
        for (DWORD x = 0; x < v.width; ++x) {
            const uint32_t w = words[y * v.width + x];
            // Repeats the top 8 bits of the depth in the byte the stencil occupied, so that a full
            // 24-bit depth widens to 0xFFFFFFFF rather than 0xFFFFFF00. For example, depth
            // 0x123456 becomes 0x12345612.
            const uint64_t z32 = c.stencilBits ? (w & 0xFFFFFF00u) | (w >> 24) : w;  // 24 bits widened
            uint32_t out;
            if (zBits >= 32) {
                out = static_cast<uint32_t>(z32);
            } else {
                const uint64_t max = (1ull << zBits) - 1;
                // Undoes the upload's scaling with rounding, then moves the value to its place in
                // the mask. With 16 bits, 0x80008000 returns to 0x8000, so an upload followed by a
                // read-back keeps the value.
                out = static_cast<uint32_t>((z32 * max + 0x7FFFFFFFull) / 0xFFFFFFFFull) << zShift;
            }
            // The GPU keeps 8 stencil bits even if the surface has fewer; the mask stops the extra
            // ones from spilling into neighbouring bits.
            if (c.stencilBits) out |= ((w & 0xFFu) << sShift) & c.stencilMask;
            std::memcpy(row + x * bytes, &out, static_cast<size_t>(bytes));
        }
    }
    ++LiveObjects().readBacks;
}

// ------------------------------------------------------------------------------------------------------------
// Copies: made, brought up to date, forgotten
// ------------------------------------------------------------------------------------------------------------
void Drop(const void* id) {
    Residency& r = R();
    auto it = r.copies.find(id);
    if (it == r.copies.end()) return;
    Copy& c = it->second;
    for (const ImageView& level : c.levels)
        if (level.id != id) r.levelOwner.erase(level.id);
    for (auto f = r.framebuffers.begin(); f != r.framebuffers.end();) {
        if (f->first.first == id || f->first.second == id) {
            // GL falls back to framebuffer 0 when the bound one is deleted. Without this reset, a
            // later framebuffer given the same name would be taken as already bound.
            if (drawFramebuffer == f->second) drawFramebuffer = 0;
            glDeleteFramebuffers(1, &f->second);
            --LiveObjects().framebuffers;
            f = r.framebuffers.erase(f);
        } else {
            ++f;
        }
    }
    DeleteTexture(c.texture);
    r.copies.erase(it);
}

// The colour copy of a target, made or brought up to date; null when the format cannot be drawn.
Copy* ColourCopy(const ImageView& v) {
    Residency& r = R();
    auto it = r.copies.find(v.id);
    if (it != r.copies.end() && (it->second.kind != Kind::Colour || !SameMemory(it->second.view, v))) {
        Drop(v.id);
        it = r.copies.end();
    }
    if (it == r.copies.end()) {
        Copy c;
        c.kind = Kind::Colour;
        // Checked before any GL object is made, so an unsupported format leaves nothing to
        // release.
        if (!DescribeTarget(v.format, Features::Of(Context()).bgra, c.format)) return nullptr;
        c.view = v;
        c.texture = NewTexture();
        BindTexture(c.texture);
        Allocate(c.format.internal, v.width, v.height);
        // The new storage has undefined contents, so marking it stale makes the upload below fill
        // it from memory.
        c.copyStale = true;
        it = r.copies.emplace(v.id, std::move(c)).first;
    }
    Copy& c = it->second;
    // SameMemory does not compare palettes, so a kept copy takes the current pointer here.
    c.view.palette = v.palette;
    if (c.copyStale) UploadColour(c);
    return &c;
}

// Follows ColourCopy's steps for depth: a copy of another kind or of different memory is replaced,
// and a null result means the format has no usable description.
Copy* DepthCopy(const ImageView& v) {
    Residency& r = R();
    auto it = r.copies.find(v.id);
    if (it != r.copies.end() && (it->second.kind != Kind::Depth || !SameMemory(it->second.view, v))) {
        Drop(v.id);
        it = r.copies.end();
    }
    if (it == r.copies.end()) {
        Copy c;
        c.kind = Kind::Depth;
        if (!DescribeDepth(v.format, c)) return nullptr;
        c.view = v;
        c.texture = NewTexture();
        BindTexture(c.texture);
        Allocate(DepthInternal(c), v.width, v.height);
        c.copyStale = true;
        it = r.copies.emplace(v.id, std::move(c)).first;
    }
    Copy& c = it->second;
    if (c.copyStale) UploadDepth(c);
    return &c;
}

// Brings memory up to date with the GPU's drawing, then (for a write) marks the copy stale.
void Access(const void* id, bool write) {
    Residency& r = R();
    auto owner = r.levelOwner.find(id);
    // The id of a lower level leads to its top level, because the whole chain is one copy; writing
    // to one level makes the whole chain upload again.
    const void* key = owner != r.levelOwner.end() ? owner->second : id;
    auto it = r.copies.find(key);
    if (it == r.copies.end()) return;
    Copy& c = it->second;
    // The read-back has to come before the copy is marked stale. Otherwise the next upload would
    // overwrite the GPU's drawing with memory that never received it.
    if (c.memoryStale) {
        if (c.kind == Kind::Colour) ReadColour(key, c);
        if (c.kind == Kind::Depth) ReadDepth(key, c);
    }
    if (write) c.copyStale = true;
}

// Whether the context was made (the hooks and the calls below never make it).
bool made = false;

// For a lower level just its owner entry is removed, while the chain's texture survives until
// TextureOf sees copyStale and rebuilds it. Any other id drops its copy outright; an unknown id
// does nothing.
void ForgetHere(const void* surface) {
    Residency& r = R();
    auto owner = r.levelOwner.find(surface);
    if (owner != r.levelOwner.end()) {  // a lower level goes: its chain is made again at the next use
        auto it = r.copies.find(owner->second);
        if (it != r.copies.end()) it->second.copyStale = true;
        r.levelOwner.erase(owner);
        return;
    }
    Drop(surface);
}

void AccessHook(const void* surface, bool write) {
    // The lambda refers to this call's arguments, so OnGlThread must have run it before returning.
    if (made) OnGlThread([&] { Access(surface, write); });
}

void ForgetHook(const void* surface) {
    if (made) OnGlThread([&] { ForgetHere(surface); });
}

}  // namespace

void ContextMade() {
    made = true;
    ddraw::SetGpuResidencyHooks(&AccessHook, &ForgetHook);
}

// Returns false if the colour format is unsupported or the framebuffer is incomplete. An unusable
// depth buffer is not a failure: the target is bound without it, and out.depth says so.
bool BindTarget(const Target& target, BoundTarget& out) {
    Copy* colour = ColourCopy(target.colour);
    if (!colour) return false;
    Copy* depth = nullptr;
    if (target.depth && target.depth->bits) {
        // This may insert into the map while colour is held. That is fine for the pointer, as an
        // unordered_map keeps its elements in place when it grows.
        depth = DepthCopy(*target.depth);
        // Drawing is confined to the area common to all attachments, so a 320x240 depth buffer
        // would clip a 640x480 target. Such a depth buffer is left out.
        if (depth && (target.depth->width < target.colour.width || target.depth->height < target.colour.height))
            depth = nullptr;
    }
    Residency& r = R();
    const auto ids = std::make_pair(target.colour.id, depth ? target.depth->id : nullptr);
    // A missing pair is inserted with the value 0, which means not made yet. If making it fails,
    // the entry is erased again so that no deleted name remains in the map.
    GLuint& fb = r.framebuffers[ids];
    if (!fb) {
        glGenFramebuffers(1, &fb);
        ++LiveObjects().framebuffers;
        glBindFramebuffer(GL_FRAMEBUFFER, fb);
        drawFramebuffer = fb;
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour->texture, 0);
        if (depth)
            glFramebufferTexture2D(GL_FRAMEBUFFER,
                                   depth->stencilBits ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                   GL_TEXTURE_2D, depth->texture, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            glDeleteFramebuffers(1, &fb);
            --LiveObjects().framebuffers;
            drawFramebuffer = 0;
            r.framebuffers.erase(ids);
            return false;
        }
    } else if (fb != drawFramebuffer) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fb);
        drawFramebuffer = fb;
    }
    out.framebuffer = fb;
    // Points into the colour Copy, so it is valid only until that copy is dropped.
    out.format = &colour->format;
    out.width = static_cast<int>(target.colour.width);
    out.height = static_cast<int>(target.colour.height);
    out.depth = depth != nullptr;
    out.stencilBits = depth ? depth->stencilBits : 0;
    return true;
}

// Call this after drawing, with flags for what was actually written; an unneeded flag costs a
// read-back at the CPU's next access. Surfaces without a copy are ignored.
void TargetDrawn(const Target& target, bool colour, bool depth) {
    Residency& r = R();
    if (colour) {
        auto it = r.copies.find(target.colour.id);
        if (it != r.copies.end()) it->second.memoryStale = true;
    }
    if (depth && target.depth) {
        auto it = r.copies.find(target.depth->id);
        if (it != r.copies.end()) it->second.memoryStale = true;
    }
}

// Returns 0 when there is nothing to sample: no levels, no memory, an unknown format or a failed
// conversion of the top level. For a render target it returns the colour texture itself, so what
// the GPU drew is sampled without a trip through memory.
unsigned TextureOf(const TextureChain& chain, int firstLevel, bool& premultiplied) {
    premultiplied = false;
    if (chain.levelCount <= 0 || !chain.levels[0].bits) return 0;
    Residency& r = R();
    const ImageView& top = chain.levels[0];
    auto it = r.copies.find(top.id);
    if (it != r.copies.end() && it->second.kind == Kind::Colour) {  // a render target sampled as a texture
        Copy& c = it->second;
        if (c.copyStale) UploadColour(c);
        return c.texture;
    }
    const Upload upload = UploadOf(top.format);
    if (upload.layout == TexelLayout::Unknown) return 0;
    premultiplied = upload.premultiplied;
    // A chain is rebuilt as a whole, never level by level. A copy of another kind, a stale one, or
    // any change in level count, memory, ids or palette leads to a new texture.
    bool fresh = it == r.copies.end() || it->second.kind != Kind::Texture || it->second.copyStale ||
                 static_cast<int>(it->second.levels.size()) != chain.levelCount;
    if (!fresh) {
        const Copy& c = it->second;
        for (int i = 0; i < chain.levelCount && !fresh; ++i)
            fresh = !SameMemory(c.levels[i], chain.levels[i]) || c.levels[i].id != chain.levels[i].id;
        // A palette's entries can change under the same memory.
        if (!fresh && top.palette && (top.format.dwFlags & (DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)))
            fresh =
                c.palette.size() != 256 || std::memcmp(c.palette.data(), top.palette, 256 * sizeof(PALETTEENTRY)) != 0;
    }
    if (fresh) {
        if (it != r.copies.end()) Drop(top.id);
        Copy c;
        c.kind = Kind::Texture;
        c.upload = upload;
        c.view = top;
        c.texture = NewTexture();
        BindTexture(c.texture);
        // Converted rows follow each other without padding. A 3-texel RGB565 row takes 6 bytes,
        // where the default alignment of 4 would make GL step 8.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        int uploaded = 0;
        for (int i = 0; i < chain.levelCount; ++i) {
            const ImageView& level = chain.levels[i];
            // Mipmap levels must be contiguous, so the first one that cannot be converted ends the
            // chain. The levels before it remain usable.
            if (!ConvertLevel(level, upload, r.scratch)) break;
            const GLsizei w = static_cast<GLsizei>(level.width), h = static_cast<GLsizei>(level.height);
            switch (upload.layout) {
                case TexelLayout::Rgb565:
                    glTexImage2D(GL_TEXTURE_2D, i, GL_RGB565, w, h, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                                 r.scratch.data());
                    break;
                case TexelLayout::Rgba16F:
                    glTexImage2D(GL_TEXTURE_2D, i, GL_RGBA16F, w, h, 0, GL_RGBA, GL_HALF_FLOAT, r.scratch.data());
                    break;
                default:
                    glTexImage2D(GL_TEXTURE_2D, i, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, r.scratch.data());
                    break;
            }
            c.levels.push_back(level);
            // Lets Access and ForgetHere find the chain when the CPU touches or releases a lower
            // level.
            if (i > 0) r.levelOwner[level.id] = top.id;
            ++uploaded;
        }
        // The copy is not in the map yet, so Drop could not find this texture; it has to be
        // deleted here.
        if (uploaded == 0) {
            DeleteTexture(c.texture);
            return 0;
        }
        ++LiveObjects().uploads;
        // Without this limit GL would expect levels down to 1x1 and treat a shorter chain as
        // incomplete under a mipmap filter. Three uploaded levels give a limit of 2.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, uploaded - 1);
        if (top.palette) c.palette.assign(top.palette, top.palette + 256);
        it = r.copies.emplace(top.id, std::move(c)).first;
    }
    Copy& c = it->second;
    // The request is held within the levels that exist: asking for level 5 of a 3-level chain
    // gives 2. At least one level is present here, so the upper bound is not negative.
    const int base = std::clamp(firstLevel, 0, static_cast<int>(c.levels.size()) - 1);
    if (base != c.baseLevel) {
        BindTexture(c.texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, base);
        c.baseLevel = base;
    }
    return c.texture;
}

}  // namespace gl::detail

namespace gl {

// Shares the hook's path, so it does nothing before ContextMade and accepts the id of a lower
// level too.
void CpuWrote(const void* id) { detail::AccessHook(id, true); }

void Forget(const void* id) { detail::ForgetHook(id); }

void ReadBack() {
    if (!detail::made) return;
    detail::OnGlThread([] {
        // ReadColour changes flags and pixels but not the map, which keeps this loop's iteration
        // valid.
        for (auto& [id, c] : detail::R().copies)
            if (c.kind == detail::Kind::Colour && c.memoryStale) detail::ReadColour(id, c);
    });
}

// Copies the counters at this moment. The texture and framebuffer counts fall as objects are
// deleted, while uploads and readBacks are running totals, with a whole texture chain counted as
// one upload.
ObjectCounts CountObjects() {
    const detail::Live& l = detail::LiveObjects();
    ObjectCounts c;
    c.programs = l.programs;
    c.textures = l.textures;
    c.framebuffers = l.framebuffers;
    c.buffers = l.buffers;
    c.samplers = l.samplers;
    c.programsCompiled = l.programsCompiled;
    c.uploads = l.uploads;
    c.readBacks = l.readBacks;
    return c;
}

}  // namespace gl
