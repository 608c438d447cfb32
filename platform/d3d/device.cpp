// IDirect3DDevice7: life, capabilities and every state setter and getter.
#include <cmath>

#include "platform/d3d/direct3d.h"
#include "platform/pipeline/matrix.h"

namespace d3d {

namespace {
constexpr DWORD kMaxLights = 4096;  // indices beyond this are refused rather than grown into

using pipeline::Multiply;
}  // namespace

// Keeps its own copy of the description, so cutting the caps down to the back end does not touch
// the caller's. It takes a reference on both the Direct3D object and the target, and the
// destructor gives them back.
Device::Device(Direct3D* direct3D, const host::DeviceDescription& description, ddraw::Surface* target)
    : direct3D_(direct3D), description_(description), target_(target) {
    // Comes first because the caps, the GPU renderer and the default vertex processing below all
    // depend on it.
    backend_ = ChooseBackend(description).backend;
    // From here on description_.caps is what this device can really draw; GetCaps reports it and
    // ValidateDevice checks against it.
    description_.caps = CapsOf(description.caps, backend_);
    // Stays null on the software back end, so the pointer also serves as the test for GPU drawing,
    // as in EndScene.
    if (backend_ == Backend::OpenGL) gpu_ = std::make_unique<gl::Renderer>();
    direct3D_->AddRef();
    target_->AddRef();
    // Has to run before the lines below, which replace some of the defaults with values taken from
    // the target and the caps.
    raster::SetDefaultStates(states_);
    // A device made on a target with a depth buffer tests depth from the start.
    states_.renderStates[D3DRENDERSTATE_ZENABLE] = target_->AttachedDepth() ? D3DZB_TRUE : D3DZB_FALSE;
    states_.viewport = D3DVIEWPORT7{0, 0, target_->Width(), target_->Height(), 0.0f, 1.0f};
    states_.texCoordProcessing = (description_.caps.dwVertexProcessingCaps & D3DVTXPCAPS_TEXGEN) != 0;
    ddraw::ObjectCreated();
}

Device::~Device() {
    // Drawing still pending must finish while the target and the textures are held; after the
    // releases below their memory may be gone.
    if (rasterizer_) rasterizer_->Flush();
    for (ddraw::Surface*& t : textures_)
        if (t) {
            t->Release();
            t = nullptr;
        }
    target_->Release();
    ddraw::ObjectDestroyed();
    direct3D_->Release();
}

HRESULT Device::GetCaps(D3DDEVICEDESC7* desc) {
    if (!desc) return DDERR_INVALIDPARAMS;
    *desc = description_.caps;
    return DD_OK;
}

// The callback gets a copy of each format, so it cannot alter the device's list. Stopping early
// with DDENUMRET_CANCEL is still a success.
HRESULT Device::EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) {
    if (!callback) return DDERR_INVALIDPARAMS;
    for (const DDPIXELFORMAT& f : description_.textureFormats) {
        DDPIXELFORMAT copy = f;
        if (callback(&copy, context) == DDENUMRET_CANCEL) break;
    }
    return DD_OK;
}

// Scenes do not nest: a second BeginScene without an EndScene is refused, and so is an EndScene
// without a scene.
HRESULT Device::BeginScene() {
    if (inScene_) return DDERR_GENERIC;
    inScene_ = true;
    return DD_OK;
}

HRESULT Device::EndScene() {
    if (!inScene_) return DDERR_GENERIC;
    inScene_ = false;
    // The order matters: finish the drawing, bring the GPU's picture back into the surface's
    // memory, then present. Presenting earlier would show an unfinished frame.
    if (rasterizer_) rasterizer_->Flush();
    if (gpu_ && target_->IsPrimary()) gl::ReadBack();  // the screen's memory shows what was drawn
    // Drawing straight onto the screen (full screen, single buffering) presents the frame here.
    if (target_->IsPrimary() && !target_->Lost()) target_->Presented();
    return DD_OK;
}

HRESULT Device::GetDirect3D(IDirect3D7** direct3D) {
    if (!direct3D) return DDERR_INVALIDPARAMS;
    direct3D_->AddRef();
    *direct3D = direct3D_;
    return DD_OK;
}

// Surfaces not made for 3D are refused before anything changes. The viewport goes back to the
// whole new target, so a caller who wants a smaller one must set it again afterwards. The second
// argument is ignored.
HRESULT Device::SetRenderTarget(IDirectDrawSurface7* surface, DWORD) {
    ddraw::Surface* s = ddraw::AsSurface(surface);
    if (!s) return DDERR_INVALIDPARAMS;
    if (!(s->Caps().dwCaps & DDSCAPS_3DDEVICE)) return DDERR_INVALIDCAPS;
    // What is still pending was meant for the old target and has to land there before the switch.
    if (rasterizer_) rasterizer_->Flush();
    // The new reference is taken before the old one is dropped. When both are the same surface,
    // the other order could destroy it in between.
    s->AddRef();
    target_->Release();
    target_ = s;
    states_.viewport = D3DVIEWPORT7{0, 0, s->Width(), s->Height(), 0.0f, 1.0f};
    statesChanged_ = true;
    return DD_OK;
}

HRESULT Device::GetRenderTarget(IDirectDrawSurface7** surface) {
    if (!surface) return DDERR_INVALIDPARAMS;
    target_->AddRef();
    *surface = target_;
    return DD_OK;
}

// Finds the stored matrix for a transform state, or null for a state the device does not have,
// which the three callers turn into DDERR_INVALIDPARAMS. D3DTRANSFORMSTATE_TEXTURE0 + 2 gives
// textureTransforms[2].
D3DMATRIX* Device::Transform(D3DTRANSFORMSTATETYPE state) {
    switch (state) {
        case D3DTRANSFORMSTATE_WORLD: return &states_.world;
        case D3DTRANSFORMSTATE_VIEW: return &states_.view;
        case D3DTRANSFORMSTATE_PROJECTION: return &states_.projection;
        default:
            if (state >= D3DTRANSFORMSTATE_TEXTURE0 && state < D3DTRANSFORMSTATE_TEXTURE0 + D3DMAX_TEXTURE_STAGES)
                return &states_.textureTransforms[state - D3DTRANSFORMSTATE_TEXTURE0];
            return nullptr;
    }
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    D3DMATRIX* m = Transform(state);
    if (!m || !matrix) return DDERR_INVALIDPARAMS;
    *m = *matrix;
    statesChanged_ = true;
    return DD_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    D3DMATRIX* m = Transform(state);
    if (!m || !matrix) return DDERR_INVALIDPARAMS;
    *matrix = *m;
    return DD_OK;
}

HRESULT Device::MultiplyTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    D3DMATRIX* m = Transform(state);
    if (!m || !matrix) return DDERR_INVALIDPARAMS;
    *m = Multiply(*matrix, *m);
    statesChanged_ = true;
    return DD_OK;
}

HRESULT Device::SetViewport(D3DVIEWPORT7* viewport) {
    if (!viewport) return DDERR_INVALIDPARAMS;
    // Added in 64 bits because the DWORD sum could wrap: an x of 0xFFFFFFFF with a width of 2
    // would come out as 1 and pass the bounds check below.
    const unsigned long long right = static_cast<unsigned long long>(viewport->dwX) + viewport->dwWidth;
    const unsigned long long bottom = static_cast<unsigned long long>(viewport->dwY) + viewport->dwHeight;
    if (viewport->dwWidth == 0 || viewport->dwHeight == 0 || right > target_->Width() || bottom > target_->Height())
        return DDERR_INVALIDPARAMS;
    // Written as a negated "is valid" test so that NaN is refused too, since every comparison with
    // NaN is false. Equal minimum and maximum depths are allowed.
    if (!(viewport->dvMinZ >= 0.0f && viewport->dvMaxZ <= 1.0f && viewport->dvMinZ <= viewport->dvMaxZ))
        return DDERR_INVALIDPARAMS;
    states_.viewport = *viewport;
    statesChanged_ = true;
    return DD_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT7* viewport) {
    if (!viewport) return DDERR_INVALIDPARAMS;
    *viewport = states_.viewport;
    return DD_OK;
}

HRESULT Device::SetMaterial(D3DMATERIAL7* material) {
    if (!material) return DDERR_INVALIDPARAMS;
    states_.material = *material;
    statesChanged_ = true;
    return DD_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL7* material) {
    if (!material) return DDERR_INVALIDPARAMS;
    *material = states_.material;
    return DD_OK;
}

HRESULT Device::SetLight(DWORD index, D3DLIGHT7* light) {
    if (!light || index >= kMaxLights) return DDERR_INVALIDPARAMS;
    if (light->dltType != D3DLIGHT_POINT && light->dltType != D3DLIGHT_SPOT && light->dltType != D3DLIGHT_DIRECTIONAL)
        return DDERR_INVALIDPARAMS;
    // Setting light 5 on an empty list makes six entries, of which this call marks just the last
    // as set. The limit checked above also keeps index + 1 from wrapping to 0, which would leave
    // the access below outside the list.
    if (index >= lights_.size()) lights_.resize(index + 1);
    // The enabled flag is left alone, so a light that is already on stays on with its new values.
    lights_[index].light = *light;
    lights_[index].set = true;
    lightsChanged_ = true;
    return DD_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT7* light) {
    if (!light || index >= lights_.size() || !lights_[index].set) return DDERR_INVALIDPARAMS;
    *light = lights_[index].light;
    return DD_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable) {
    if (index >= kMaxLights) return DDERR_INVALIDPARAMS;
    if (index >= lights_.size()) lights_.resize(index + 1);
    Light& l = lights_[index];
    // This happens when disabling as well, so after LightEnable(3, FALSE) GetLight(3) succeeds and
    // returns the default light.
    if (!l.set) {
        // Enabling a light never set gives the default: white, pointing along +z.
        l.light = D3DLIGHT7{};
        l.light.dltType = D3DLIGHT_DIRECTIONAL;
        l.light.dcvDiffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
        l.light.dvDirection = D3DVECTOR{0.0f, 0.0f, 1.0f};
        l.set = true;
    }
    // Any nonzero value switches the light on, and GetLightEnable then answers exactly TRUE: 5
    // goes in, 1 comes out.
    l.enabled = enable != 0;
    lightsChanged_ = true;
    return DD_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable) {
    if (!enable || index >= lights_.size() || !lights_[index].set) return DDERR_INVALIDPARAMS;
    *enable = lights_[index].enabled ? TRUE : FALSE;
    return DD_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    // The state is used as an array index, so this check is what keeps the access in bounds. The
    // value itself is stored unchecked.
    if (state == 0 || state >= D3DRENDERSTATE_COUNT) return DDERR_INVALIDPARAMS;
    states_.renderStates[state] = value;
    statesChanged_ = true;
    return DD_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (!value || state == 0 || state >= D3DRENDERSTATE_COUNT) return DDERR_INVALIDPARAMS;
    *value = states_.renderStates[state];
    return DD_OK;
}

// A stage without a texture gives a null pointer and still DD_OK. Otherwise the caller receives a
// reference of its own and must release it.
HRESULT Device::GetTexture(DWORD stage, IDirectDrawSurface7** texture) {
    if (!texture || stage >= D3DMAX_TEXTURE_STAGES) return DDERR_INVALIDPARAMS;
    *texture = textures_[stage];
    if (textures_[stage]) textures_[stage]->AddRef();
    return DD_OK;
}

// A null texture clears the stage. The new surface is checked and referenced before the old one is
// released, so a refused call changes nothing and setting the same texture again cannot destroy
// it.
HRESULT Device::SetTexture(DWORD stage, IDirectDrawSurface7* texture) {
    if (stage >= D3DMAX_TEXTURE_STAGES) return DDERR_INVALIDPARAMS;
    ddraw::Surface* s = nullptr;
    if (texture) {
        s = ddraw::AsSurface(texture);
        if (!s || !(s->Caps().dwCaps & DDSCAPS_TEXTURE)) return DDERR_INVALIDPARAMS;
        s->AddRef();
    }
    if (textures_[stage]) textures_[stage]->Release();
    textures_[stage] = s;
    texturesChanged_ = true;
    return DD_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD* value) {
    if (!value || stage >= D3DMAX_TEXTURE_STAGES || state == 0 || state >= D3DTSS_COUNT) return DDERR_INVALIDPARAMS;
    *value = states_.stageStates[stage][state];
    return DD_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
    if (stage >= D3DMAX_TEXTURE_STAGES || state == 0 || state >= D3DTSS_COUNT) return DDERR_INVALIDPARAMS;
    states_.stageStates[stage][state] = value;
    // The combined address state sets both directions.
    if (state == D3DTSS_ADDRESS) {
        // This works one way only: setting ADDRESSU or ADDRESSV later leaves the stored ADDRESS
        // value as it was.
        states_.stageStates[stage][D3DTSS_ADDRESSU] = value;
        states_.stageStates[stage][D3DTSS_ADDRESSV] = value;
    }
    statesChanged_ = true;
    return DD_OK;
}

namespace {

// Whether the device's caps list a stage's filter (MAGFILTER, MINFILTER or MIPFILTER value).
bool FilterListed(D3DTEXTURESTAGESTATETYPE which, DWORD value, DWORD caps) {
    switch (which) {
        case D3DTSS_MAGFILTER:
            return (value == D3DTFG_POINT && (caps & D3DPTFILTERCAPS_MAGFPOINT)) ||
                   (value == D3DTFG_LINEAR && (caps & D3DPTFILTERCAPS_MAGFLINEAR)) ||
                   (value == D3DTFG_ANISOTROPIC && (caps & D3DPTFILTERCAPS_MAGFANISOTROPIC));
        case D3DTSS_MINFILTER:
            return (value == D3DTFN_POINT && (caps & D3DPTFILTERCAPS_MINFPOINT)) ||
                   (value == D3DTFN_LINEAR && (caps & D3DPTFILTERCAPS_MINFLINEAR)) ||
                   (value == D3DTFN_ANISOTROPIC && (caps & D3DPTFILTERCAPS_MINFANISOTROPIC));
        // Handles MIPFILTER. D3DTFP_NONE needs no capability, as it means no mipmapping at all.
        default:
            return value == D3DTFP_NONE || (value == D3DTFP_POINT && (caps & D3DPTFILTERCAPS_MIPFPOINT)) ||
                   (value == D3DTFP_LINEAR && (caps & D3DPTFILTERCAPS_MIPFLINEAR));
    }
}

// Accepts a source up to D3DTA_SPECULAR, optionally with the complement and alpha-replicate bits.
// 0x12, the texture complemented, passes; 0x05 fails the first test and 0x42 the second.
bool ArgumentKnown(DWORD arg) {
    return (arg & D3DTA_SELECTMASK) <= D3DTA_SPECULAR &&
           (arg & ~(D3DTA_SELECTMASK | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)) == 0;
}

}  // namespace

// Refuses what the stages would not draw as asked: an operation, argument or filter the caps do not list (a
// filter not listed, such as D3DTFG_ANISOTROPIC, draws as linear), or generated or transformed texture
// coordinates on a device without that vertex processing (which passes the coordinate set through).
HRESULT Device::ValidateDevice(DWORD* passes) {
    if (!passes) return DDERR_INVALIDPARAMS;
    *passes = 0;
    const DWORD ops = description_.caps.dwTextureOpCaps;
    const DWORD filters = description_.caps.dpcTriCaps.dwTextureFilterCaps;
    for (DWORD stage = 0; stage < D3DMAX_TEXTURE_STAGES; ++stage) {
        const DWORD* ts = states_.stageStates[stage];
        const DWORD colourOp = ts[D3DTSS_COLOROP];
        // The first disabled stage ends the chain, so the settings of later stages are not looked
        // at.
        if (colourOp == D3DTOP_DISABLE) break;
        const DWORD alphaOp = ts[D3DTSS_ALPHAOP];
        // Operation n is listed in bit n - 1: D3DTOP_MODULATE is 4 and its bit is 0x8. The range
        // test has to come first, since an operation of 0 or a very large one would make the shift
        // undefined.
        if (colourOp == 0 || colourOp > 24 || !(ops & (1u << (colourOp - 1)))) return D3DERR_UNSUPPORTEDCOLOROPERATION;
        if (alphaOp == 0 || alphaOp > 24 || !(ops & (1u << (alphaOp - 1)))) return D3DERR_UNSUPPORTEDALPHAOPERATION;
        if (!ArgumentKnown(ts[D3DTSS_COLORARG1]) || !ArgumentKnown(ts[D3DTSS_COLORARG2]))
            return D3DERR_UNSUPPORTEDCOLORARG;
        if (!ArgumentKnown(ts[D3DTSS_ALPHAARG1]) || !ArgumentKnown(ts[D3DTSS_ALPHAARG2]))
            return D3DERR_UNSUPPORTEDALPHAARG;
        for (D3DTEXTURESTAGESTATETYPE which : {D3DTSS_MAGFILTER, D3DTSS_MINFILTER, D3DTSS_MIPFILTER})
            if (!FilterListed(which, ts[which], filters)) return D3DERR_UNSUPPORTEDTEXTUREFILTER;
        // The high half of the value says how coordinates are generated, the low half which set is
        // used: 0x00020001 means camera-space position with set 1.
        const DWORD generate = ts[D3DTSS_TEXCOORDINDEX] & 0xFFFF0000u;
        const DWORD flags = ts[D3DTSS_TEXTURETRANSFORMFLAGS];
        if (states_.texCoordProcessing) {
            if (generate > D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR) return DDERR_UNSUPPORTED;
            // The low byte is the number of coordinates, at most 4, and D3DTTFF_PROJECTED is the
            // one other bit allowed. 0x103, three coordinates projected, passes.
            if ((flags & 0xFF) > D3DTTFF_COUNT4 || (flags & ~(0xFFu | D3DTTFF_PROJECTED)) != 0)
                return DDERR_UNSUPPORTED;
        } else if (generate != D3DTSS_TCI_PASSTHRU || flags != D3DTTFF_DISABLE) {
            return DDERR_UNSUPPORTED;
        }
    }
    *passes = 1;
    return DD_OK;
}

}  // namespace d3d
