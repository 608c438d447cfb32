// IDirect3DDevice7: Clear and the draw calls through the rasterizer, and Load (texture upload).
#include <cstring>

#include "platform/d3d/direct3d.h"
#include "platform/ddraw/gpu_residency_hook.h"
#include "platform/ddraw/pixel_layout.h"

namespace d3d {

namespace {

// Turns clears and draws into calls on one of two back ends: the GPU renderer when the device has
// one, otherwise a software rasterizer made on first use. Each call builds fresh views of the
// target and its attached depth surface and gives up if either has lost its memory. A draw then
// runs Refresh, which settles textures first, lights second and derived state last, because each
// earlier step can make the derivation necessary. Load copies texture memory on the CPU, so it
// first flushes draws the rasterizer still holds.
raster::SurfaceView ViewOf(ddraw::Surface* s, const PALETTEENTRY* palette) {
    raster::SurfaceView v;
    v.bits = s->Bits();
    v.pitch = s->Pitch();
    v.width = s->Width() * static_cast<DWORD>(s->SampleScale());  // a supersampled target: its samples
    v.height = s->Height() * static_cast<DWORD>(s->SampleScale());
    v.format = s->Format();
    v.palette = palette;
    v.slack = s->ReadSlack();
    return v;
}

// Width and height stay in the surface's own pixels, not multiplied by the sample scale as in
// ViewOf.
gl::ImageView GpuViewOf(ddraw::Surface* s, const PALETTEENTRY* palette) {
    gl::ImageView v;
    v.id = s;
    v.bits = s->Bits();
    v.pitch = s->Pitch();
    v.width = s->Width();
    v.height = s->Height();
    v.format = s->Format();
    v.palette = palette;
    return v;
}

// Bytes of data in one memory row of a level (pixels, or a row of 4 × 4 blocks).
size_t RowBytes(const DDPIXELFORMAT& f, DWORD width) {
    // Rounds up to whole blocks, so a level narrower than 4 pixels still fills one. A DXT1 level 6
    // pixels wide has (6 + 3) / 4 = 2 blocks of 8 bytes, 16 bytes a row.
    if (ddraw::IsBlockCompressed(f)) return ((width + 3) / 4) * ddraw::DXTBlockBytes(f.dwFourCC);
    // Rounds up to whole bytes: 5 pixels of 4 bits are 20 bits, and (20 + 7) / 8 gives 3.
    return (static_cast<size_t>(width) * ddraw::BitsPerPixel(f) + 7) / 8;
}

}  // namespace

// Code that only wants to flush or read figures tests rasterizer_ itself, so that asking does not
// create one.
raster::Rasterizer& Device::Raster() {
    if (!rasterizer_) {  // its workers start with the first use
        rasterizer_ = std::make_unique<raster::Rasterizer>();
        // Flushed at EndScene, and through host::FinishPendingWork before any other access to display memory.
        rasterizer_->SetDeferral(true);
    }
    return *rasterizer_;
}

// On success target.depth points at the caller's depth variable, which must therefore live as long
// as target is used. Both callers report false as a lost surface.
bool Device::Prepare(raster::RenderTarget& target, raster::SurfaceView& depth) {
    if (target_->Lost() || !target_->Bits()) return false;
    target.colour = ViewOf(target_, nullptr);
    target.scale = target_->SampleScale();
    target.depth = nullptr;
    if (ddraw::Surface* z = target_->AttachedDepth()) {
        // Colour and depth are viewed sample by sample, so their scales must agree: at scale 2 a
        // target 640 wide has 1280 samples a row, and a depth surface at scale 1 would have only
        // 640.
        if (z->Lost() || !z->Bits() || z->SampleScale() != target.scale) return false;
        depth = ViewOf(z, nullptr);
        target.depth = &depth;
    }
    return true;
}

bool Device::PrepareGpu(gl::Target& target, gl::ImageView& depth) {
    if (target_->Lost() || !target_->Bits()) return false;
    target.colour = GpuViewOf(target_, nullptr);
    target.depth = nullptr;
    if (ddraw::Surface* z = target_->AttachedDepth()) {
        if (z->Lost() || !z->Bits()) return false;
        depth = GpuViewOf(z, nullptr);
        target.depth = &depth;
    }
    return true;
}

// Each stage's mipmap chain as the texture views hold it (RefreshTextures took them), with the surfaces as ids.
void Device::GpuTextures(const gl::TextureChain* chains[D3DMAX_TEXTURE_STAGES]) {
    // Reads derived_ and views_, so Refresh has to run first; otherwise the choice of stages would
    // be that of an earlier draw.
    for (DWORD stage = 0; stage < D3DMAX_TEXTURE_STAGES; ++stage) {
        chains[stage] = nullptr;
        if (!derived_.key.stages[stage].samples || !views_[stage].levelCount) continue;
        // The chains live in the device, not on the stack, so the pointers handed out stay valid
        // after the return.
        gl::TextureChain& chain = chains_[stage];
        chain.levelCount = 0;
        ddraw::Surface* level = textures_[stage];
        for (int i = 0; i < views_[stage].levelCount && level; ++i, level = level->NextMipLevel()) {
            gl::ImageView& v = chain.levels[chain.levelCount++];
            // The palette comes from the view, where a level without its own has already been
            // given the top level's.
            v = GpuViewOf(level, views_[stage].levels[i].palette);
        }
        chains[stage] = &chain;
    }
}

HRESULT Device::Clear(DWORD rectCount, D3DRECT* rects, DWORD flags, D3DCOLOR colour, D3DVALUE z, DWORD stencil) {
    if (rectCount && !rects) return DDERR_INVALIDPARAMS;
    if (gpu_) {
        gl::Target target;
        gl::ImageView depth;
        if (!PrepareGpu(target, depth)) return DDERR_SURFACELOST;
        // A depth or stencil clear needs an attached depth surface; a colour-only clear goes ahead
        // without one.
        if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !target.depth) return DDERR_INVALIDPARAMS;
        return gpu_->Clear(target, states_.viewport, rectCount, rects, flags, colour, z, stencil);
    }
    raster::RenderTarget target;
    raster::SurfaceView depth;
    if (!Prepare(target, depth)) return DDERR_SURFACELOST;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !target.depth) return DDERR_INVALIDPARAMS;
    return Raster().Clear(target, states_.viewport, rectCount, rects, flags, colour, z, stencil);
}

HRESULT Device::Draw(D3DPRIMITIVETYPE type, DWORD fvf, const void* vertices, DWORD vertexCount, const WORD* indices,
                     DWORD indexCount) {
    if (!inScene_) return DDERR_GENERIC;
    // A null pointer is refused only with a nonzero count, so an empty draw still reaches the back
    // end.
    if (!vertices && vertexCount) return DDERR_INVALIDPARAMS;
    if (indexCount && !indices) return DDERR_INVALIDPARAMS;
    if (gpu_) {
        gl::Target target;
        gl::ImageView depth;
        if (!PrepareGpu(target, depth)) return DDERR_SURFACELOST;
        // Comes after the target check, so a draw refused for a lost surface leaves the change
        // flags raised for the next one.
        Refresh();
        const gl::TextureChain* chains[D3DMAX_TEXTURE_STAGES];
        GpuTextures(chains);
        return gpu_->Draw(derived_, chains, target, type, fvf, vertices, vertexCount, indices, indexCount);
    }
    raster::RenderTarget target;
    raster::SurfaceView depth;
    if (!Prepare(target, depth)) return DDERR_SURFACELOST;

    Refresh();
    return Raster().Draw(derived_, bound_, target, type, fvf, vertices, vertexCount, indices, indexCount);
}

namespace {

// Whether two views show the same memory the same way.
bool SameView(const raster::TextureView& a, const raster::TextureView& b) {
    if (a.levelCount != b.levelCount) return false;
    for (int i = 0; i < a.levelCount; ++i) {
        const raster::SurfaceView &x = a.levels[i], &y = b.levels[i];
        // Palettes are compared by address: new colours in the same entry array do not make the
        // view different.
        if (x.bits != y.bits || x.pitch != y.pitch || x.width != y.width || x.height != y.height ||
            x.palette != y.palette || x.slack != y.slack || std::memcmp(&x.format, &y.format, sizeof x.format) != 0)
            return false;
    }
    return true;
}

}  // namespace

void Device::RefreshTextures() {
    // The mark covers all stages at once, so it is copied before being cleared and the copy steers
    // the whole loop.
    const bool marked = texturesChanged_;
    texturesChanged_ = false;
    bool changed = false;
    for (DWORD stage = 0; stage < D3DMAX_TEXTURE_STAGES; ++stage) {
        raster::TextureView& view = views_[stage];
        ddraw::Surface* top = textures_[stage];
        const PALETTEENTRY* palette = top ? top->PaletteEntries() : nullptr;
        if (!marked) {  // the same surfaces: only their memory (and palettes) can have moved
            int count = 0;
            bool same = true;
            for (ddraw::Surface* level = top; level && count < raster::kMaxMipLevels && level->Bits();
                 level = level->NextMipLevel(), ++count) {
                const PALETTEENTRY* own = level->PaletteEntries();
                same = same && count < view.levelCount && view.levels[count].bits == level->Bits() &&
                       view.levels[count].palette == (own ? own : palette);
            }
            // The count catches a chain that became shorter: if a view holds 3 levels and the
            // second has lost its memory, the walk stops at 1 with same still true, but 1 is not
            // 3.
            if (same && count == view.levelCount) continue;
        }
        // Each bound surface's mipmap chain, largest level first, with the chain's palette; a level whose memory
        // is not there yet (not loaded) ends it.
        raster::TextureView fresh;
        for (ddraw::Surface* level = top; level && fresh.levelCount < raster::kMaxMipLevels && level->Bits();
             level = level->NextMipLevel()) {
            const PALETTEENTRY* own = level->PaletteEntries();
            fresh.levels[fresh.levelCount++] = ViewOf(level, own ? own : palette);
        }
        // Binding the same texture again ends here, without a new version or classification.
        if (SameView(fresh, view)) continue;
        view = fresh;
        changed = true;
    }
    if (!changed) return;
    ++counters_.textureViews;
    for (DWORD stage = 0; stage < D3DMAX_TEXTURE_STAGES; ++stage)
        bound_.stages[stage] = views_[stage].levelCount ? &views_[stage] : nullptr;
    // One version stands for the whole set, so a change in a single stage renews it.
    bound_.version = raster::NewTexturesVersion();
    pipeline::TextureClass classes[D3DMAX_TEXTURE_STAGES];
    raster::ClassifyTextures(bound_.stages, classes);
    for (DWORD stage = 0; stage < D3DMAX_TEXTURE_STAGES; ++stage)
        if (classes[stage] != classes_[stage]) {
            classes_[stage] = classes[stage];
            statesChanged_ = true;  // the key holds the class of each texture
        }
}

void Device::Refresh() {
    RefreshTextures();
    if (lightsChanged_) {  // the enabled ones, packed
        lightsChanged_ = false;
        states_.lightCount = 0;
        // Packing closes the gaps: if lights 0, 3 and 5 are set and enabled, they land in slots 0,
        // 1 and 2. Once the slots are full, later lights are left out.
        for (const Light& l : lights_)
            if (l.set && l.enabled && states_.lightCount < raster::kMaxActiveLights)
                states_.lights[states_.lightCount++] = l.light;
        // The packed lights are part of states_, which Derive reads.
        statesChanged_ = true;
    }
    // Tested last, since a new texture class or a repacked light list raises the flag in this same
    // call.
    if (statesChanged_) {
        statesChanged_ = false;
        pipeline::Derive(states_, classes_, derived_);
        ++counters_.derivations;
    }
}

Device::Counters Device::CountersForTests() const {
    Counters c = counters_;
    // The rasterizer keeps this count itself, so it is filled into the copy; before first use it
    // is 0.
    c.programs = rasterizer_ ? rasterizer_->ProgramsCompiled() : 0;
    return c;
}

raster::SpanPath Device::LastSpanPathForTests() const {
    return rasterizer_ ? rasterizer_->LastSpanPath() : raster::SpanPath::General;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertexCount, DWORD) {
    // No indices and a count of 0 mark a draw that takes the vertices in order.
    return Draw(type, fvf, vertices, vertexCount, nullptr, 0);
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertexCount,
                                     WORD* indices, DWORD indexCount, DWORD) {
    if (!indices || !indexCount) return DDERR_INVALIDPARAMS;
    // Checks the whole list before anything is drawn, so no index points past the vertices: with 4
    // vertices, 0 to 3 pass and 4 is refused.
    for (DWORD i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount) return DDERR_INVALIDPARAMS;
    return Draw(type, fvf, vertices, vertexCount, indices, indexCount);
}

HRESULT Device::Load(IDirectDrawSurface7* destination, POINT* destPoint, IDirectDrawSurface7* source, RECT* sourceRect,
                     DWORD flags) {
    ddraw::Surface* dst = ddraw::AsSurface(destination);
    ddraw::Surface* src = ddraw::AsSurface(source);
    if (!dst || !src || dst == src) return DDERR_INVALIDPARAMS;
    // Rows are copied as raw bytes with no conversion, so both formats must match.
    if (!ddraw::SameFormat(dst->Format(), src->Format())) return DDERR_INVALIDPIXELFORMAT;
    if (rasterizer_) rasterizer_->Flush();  // held draws may sample the destination
    if (dst->Width() != src->Width() || dst->Height() != src->Height()) return DDERR_INVALIDPARAMS;
    // Whole surfaces only.
    if (destPoint && (destPoint->x != 0 || destPoint->y != 0)) return DDERR_INVALIDPARAMS;
    if (sourceRect &&
        (sourceRect->left != 0 || sourceRect->top != 0 || sourceRect->right != static_cast<LONG>(src->Width()) ||
         sourceRect->bottom != static_cast<LONG>(src->Height())))
        return DDERR_INVALIDPARAMS;
    if (dst->Lost() || src->Lost()) return DDERR_SURFACELOST;

    const bool cube = (src->Caps().dwCaps2 & DDSCAPS2_CUBEMAP) != 0;
    DWORD faces = cube ? (flags & DDSCAPS2_CUBEMAP_ALLFACES) : 0;
    // A cube map loaded with no face flags means all six faces.
    if (cube && !faces) faces = DDSCAPS2_CUBEMAP_ALLFACES;
    // The face flags are consecutive bits, so a shift moves to the next face. A plain texture runs
    // the body once with face 0 and leaves by the break at the end.
    for (DWORD face = cube ? DDSCAPS2_CUBEMAP_POSITIVEX : 0;; face <<= 1) {
        if (cube && face > DDSCAPS2_CUBEMAP_NEGATIVEZ) break;
        ddraw::Surface* s = src;
        ddraw::Surface* d = dst;
        if (cube) {
            if (!(faces & face)) continue;
            s = src->CubeFace(face);
            d = dst->CubeFace(face);
            // A face absent from the source is skipped, but one the source has and the destination
            // lacks is an error.
            if (!s) continue;
            if (!d) return DDERR_INVALIDPARAMS;
        }
        // Every level the two chains have in common.
        for (; s && d; s = s->NextMipLevel(), d = d->NextMipLevel()) {
            // Checked level by level, so a mismatch further down returns with the larger levels
            // already copied.
            if (s->Width() != d->Width() || s->Height() != d->Height()) return DDERR_INVALIDPARAMS;
            // A destination level may have no memory until now, so this comes before its Bits are
            // read.
            const HRESULT hr = d->EnsureMemory();
            if (FAILED(hr)) return hr;
            const BYTE* from = s->Bits();
            BYTE* to = d->Bits();
            if (!from) continue;  // a level never written has nothing to give
            if (!to) return DDERR_SURFACELOST;
            ddraw::GpuAccess(s, false);  // what the GPU drew into the source, and the destination's copy goes stale
            ddraw::GpuAccess(d, true);
            const size_t bytes = RowBytes(s->Format(), s->Width());
            const DWORD rows = ddraw::MemoryRows(s->Format(), s->Height());
            // Goes row by row because the two pitches can differ; bytes past the row's data are
            // left alone. For compressed formats a row here is a row of blocks.
            for (DWORD y = 0; y < rows; ++y)
                std::memcpy(to + static_cast<size_t>(y) * d->Pitch(), from + static_cast<size_t>(y) * s->Pitch(),
                            bytes);
        }
        if (!cube) break;
    }

    // The palette goes with the picture.
    if (ddraw::Palette* palette = src->AttachedPalette()) {
        if (ddraw::Palette* own = dst->AttachedPalette()) {
            PALETTEENTRY entries[256];
            std::memcpy(entries, palette->Entries(), sizeof(entries));
            // The destination keeps its own palette object and takes only colours, as many as the
            // smaller palette holds: 16 when a 256-entry palette meets a 16-entry one.
            own->SetEntries(0, 0, own->Size() < palette->Size() ? own->Size() : palette->Size(), entries);
        } else {
            // Without a palette of its own, the destination is given the source's palette object
            // itself.
            dst->SetPalette(palette);
        }
    }
    return DD_OK;
}

}  // namespace d3d
