// The OpenGL back end of a build without libepoxy: no context, so every device stays on the rasterizer.
#include "platform/gl/gl_backend.h"

namespace gl {

const ContextInfo& Context() {
    static const ContextInfo info = [] {
        ContextInfo c;
        c.reason = "built without OpenGL (libepoxy)";
        return c;
    }();
    return info;
}

Abilities ContextAbilities() { return {}; }
ObjectCounts CountObjects() { return {}; }
void CpuWrote(const void*) {}
void Forget(const void*) {}
void ReadBack() {}

struct Renderer::Impl {};
Renderer::Renderer() = default;
Renderer::~Renderer() = default;

HRESULT Renderer::Draw(const pipeline::FixedFunction&, const TextureChain* const[D3DMAX_TEXTURE_STAGES], const Target&,
                       D3DPRIMITIVETYPE, DWORD, const void*, DWORD, const WORD*, DWORD) {
    return DDERR_GENERIC;
}

HRESULT Renderer::Clear(const Target&, const D3DVIEWPORT7&, DWORD, const D3DRECT*, DWORD, D3DCOLOR, D3DVALUE, DWORD) {
    return DDERR_GENERIC;
}

}  // namespace gl
