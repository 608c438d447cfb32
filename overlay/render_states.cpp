// Saving, setting and restoring the device states the overlay draws with.
#include "overlay/overlay_state.h"

namespace {

struct RenderStateValue {
    D3DRENDERSTATETYPE state;
    DWORD value;
};

// This table drives saving, setting and restoring, and a saved value is matched to its state by
// position, so a new entry here is covered by all three. The depth comparison passes for every
// pixel, so the overlay covers the scene whatever its depth. Blending weighs source against screen
// by source alpha.
constexpr RenderStateValue kRenderStates[] = {
    {D3DRENDERSTATE_ZENABLE, D3DZB_TRUE},
    {D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS},
    {D3DRENDERSTATE_FOGENABLE, 0},
    {D3DRENDERSTATE_SPECULARENABLE, 0},
    {D3DRENDERSTATE_ALPHABLENDENABLE, 1},
    {D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA},
    {D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD},
};

struct StageStateValue {
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE state;
    DWORD value;
};

// Stage 1 is switched off, leaving the stage 0 product of texture and vertex colour as the result.
// White font texels therefore take on the text colour, and the two alphas multiply.
constexpr StageStateValue kStageStates[] = {
    {0, D3DTSS_TEXCOORDINDEX, 0},         {1, D3DTSS_COLOROP, D3DTOP_DISABLE},  {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
    {0, D3DTSS_COLOROP, D3DTOP_MODULATE}, {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE}, {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE}, {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE}, {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
    {0, D3DTSS_MINFILTER, D3DTFN_LINEAR}, {0, D3DTSS_MAGFILTER, D3DTFG_LINEAR},
};

// Derived from the tables, so the arrays in SavedStates grow with them.
constexpr std::size_t kRenderStateCount = sizeof kRenderStates / sizeof kRenderStates[0];
constexpr std::size_t kStageStateCount = sizeof kStageStates / sizeof kStageStates[0];

// One saved set: mode 0 calls do not nest.
struct SavedStates {
    DWORD render[kRenderStateCount] = {};
    DWORD stage[kStageStateCount] = {};
    IDirectDrawSurface7* texture = nullptr;
    bool held = false;  // a restore without a save would set zeros
};
SavedStates saved;

}  // namespace

void D3DTPrint3DRenderStates(int mode) {
    IDirect3DDevice7* device = print3d.device;
    if (!print3d.initialised || !device) return;
    if (mode == 0) {
        // Everything is read before anything is set. A second save without a restore in between
        // would record the overlay's own states and lose the caller's.
        for (std::size_t i = 0; i < kRenderStateCount; ++i)
            device->GetRenderState(kRenderStates[i].state, &saved.render[i]);
        for (std::size_t i = 0; i < kStageStateCount; ++i)
            device->GetTextureStageState(kStageStates[i].stage, kStageStates[i].state, &saved.stage[i]);
        saved.texture = nullptr;
        device->GetTexture(0, &saved.texture);
        // Only the pointer is kept, to be set back in mode 1.
        if (saved.texture) saved.texture->Release();

        for (const auto& s : kRenderStates) device->SetRenderState(s.state, s.value);
        for (const auto& s : kStageStates) device->SetTextureStageState(s.stage, s.state, s.value);
        saved.held = true;
    } else {
        if (!saved.held) return;
        // Cleared so that a repeated restore does nothing instead of putting outdated states back.
        saved.held = false;
        for (std::size_t i = 0; i < kRenderStateCount; ++i)
            device->SetRenderState(kRenderStates[i].state, saved.render[i]);
        for (std::size_t i = 0; i < kStageStateCount; ++i)
            device->SetTextureStageState(kStageStates[i].stage, kStageStates[i].state, saved.stage[i]);
        // The saved pointer carries no reference, so the caller's texture must stay alive between
        // the two calls.
        device->SetTexture(0, saved.texture);
    }
}
