// The rasterizer's front: assembles primitives, runs vertex processing, clipping and set-up on the calling
// thread, then walks the triangles' rows, shared between threads by interleaved bands of rows.
#include <algorithm>
#include <thread>
#include <vector>

#include "platform/raster/raster_internal.h"
#include "platform/raster/thread_pool.h"

namespace raster {

using namespace detail;

namespace {

constexpr int kBandShift = 4;                 // rows per band: 16
constexpr long long kParallelPixels = 16384;  // smaller draws stay on the calling thread
constexpr float kGuardBand = 4096.0f;

bool HasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
    int64_t q = a / b;
    if ((a % b) != 0 && a < 0) --q;
    return q;
}

class Sink : public TriangleSink {
public:
    std::vector<Triangle>* triangles;
    std::vector<float>* planes;
    long long pixels = 0;
    float* AddTriangle(Triangle& tri, int planeFloats) override {
        tri.planeOffset = static_cast<int>(planes->size());
        triangles->push_back(tri);
        planes->resize(planes->size() + static_cast<size_t>(planeFloats));
        pixels += static_cast<long long>(tri.maxX - tri.minX + 1) * (tri.maxY - tri.minY + 1);
        return planes->data() + tri.planeOffset;
    }
};

}  // namespace

struct Rasterizer::Impl {
    std::vector<ClipVertex> vertices;
    std::vector<Triangle> triangles;
    std::vector<float> planes;
    std::vector<ShadeScratch> scratch;  // one per thread
    std::unique_ptr<ThreadPool> pool;
    ShadeBatchFn shadeBatch = nullptr;
    ShadeRowFn drawRow = nullptr;  // a specialised row shader chosen for the current draw, or null
    bool wide = false;
    uint64_t serial = 0;
    long long lastPixels = 0;
    long long bandPixels[16] = {};
    DrawProgram program;
    int threads = 1;

    void SetThreads(int count) {
        threads = std::clamp(count, 1, 16);
        pool.reset();
        pool = std::make_unique<ThreadPool>(threads);
        scratch.resize(static_cast<size_t>(threads));
    }

    static void RasterJob(void* context, int index, int count) {
        static_cast<Impl*>(context)->RasterBands(index, count);
    }

    // Walks the rows of every triangle that fall in this thread's bands. Pixels are gathered into batches
    // across rows; a batch never crosses a band boundary, so batches (and results) are the same whatever
    // the number of threads.
    void RasterBands(int index, int count) {
        long long pixels = 0;
        ShadeScratch& S = scratch[static_cast<size_t>(index)];
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < kBatch; ++i) S.factor[c][i] = program.factor[c];
        for (const Triangle& tri : triangles) {
            const float* planeData = planes.data() + tri.planeOffset;
            int n = 0;
            auto flush = [&] {
                if (n > 0) shadeBatch(program, tri, planeData, n, S);
                n = 0;
            };
            for (int y = tri.minY; y <= tri.maxY; ++y) {
                if ((y & ((1 << kBandShift) - 1)) == 0) flush();
                if (count > 1 && ((y >> kBandShift) % count) != index) {
                    y |= (1 << kBandShift) - 1;  // skip to the end of this band
                    continue;
                }
                int64_t lo = tri.minX, hi = tri.maxX;
                for (const Edge& e : tri.edges) {
                    const int64_t e0 = e.b * y + e.c;
                    if (e.a > 0) {
                        lo = std::max(lo, FloorDiv(-e0 + e.a - 1, e.a));  // ceil(-e0 / a)
                    } else if (e.a < 0) {
                        hi = std::min(hi, FloorDiv(e0, -e.a));
                    } else if (e0 < 0) {
                        hi = lo - 1;
                    }
                }
                if (lo > hi) continue;
                pixels += hi - lo + 1;
                if (drawRow) {
                    drawRow(program, tri, planeData, y, static_cast<int>(lo), static_cast<int>(hi), S);
                    continue;
                }
                for (int x = static_cast<int>(lo); x <= hi;) {
                    const int take = static_cast<int>(std::min<int64_t>(hi - x + 1, kBatch - n));
                    for (int k = 0; k < take; ++k) {
                        S.px[n + k] = x + k;
                        S.py[n + k] = y;
                    }
                    n += take;
                    x += take;
                    if (n == kBatch) flush();
                }
            }
            flush();
        }
        bandPixels[index] = pixels;
    }
};

Rasterizer::Rasterizer() : impl_(std::make_unique<Impl>()) {
    UseWideVectors(true);
    const unsigned cores = std::thread::hardware_concurrency();
    impl_->SetThreads(cores == 0 ? 1 : static_cast<int>(cores));
}

Rasterizer::~Rasterizer() = default;

void Rasterizer::SetThreadCount(int threads) { impl_->SetThreads(threads); }

long long Rasterizer::LastDrawPixels() const { return impl_->lastPixels; }

void Rasterizer::UseWideVectors(bool enable) {
    impl_->shadeBatch = enable && HasAvx2() ? ShadeBatchAvx2() : nullptr;
    impl_->wide = impl_->shadeBatch != nullptr;
    if (impl_->shadeBatch == nullptr) impl_->shadeBatch = ShadeBatchSse2();
}

HRESULT Rasterizer::Draw(const PipelineState& state, const RenderTarget& target, D3DPRIMITIVETYPE type, DWORD fvf,
                         const void* vertices, DWORD vertexCount, const WORD* indices, DWORD indexCount) {
    Impl& im = *impl_;
    if (vertices == nullptr && vertexCount > 0) return DDERR_INVALIDPARAMS;
    const DWORD count = indices ? indexCount : vertexCount;
    if (type != D3DPT_TRIANGLELIST && type != D3DPT_TRIANGLESTRIP && type != D3DPT_TRIANGLEFAN) {
        // Points and lines are not drawn by this pipeline.
        return (type >= D3DPT_POINTLIST && type <= D3DPT_LINESTRIP) ? DD_OK : DDERR_INVALIDPARAMS;
    }
    im.lastPixels = 0;
    if (count < 3 || vertexCount == 0) return DD_OK;
    FvfLayout layout;
    if (!ParseFvf(fvf, layout)) return DDERR_INVALIDPARAMS;
    DrawProgram& program = im.program;
    if (!CompileDraw(state, target, fvf, program)) return DDERR_INVALIDPARAMS;
    if (program.clipX0 >= program.clipX1 || program.clipY0 >= program.clipY1) return DD_OK;

    if (im.vertices.size() < vertexCount) im.vertices.resize(vertexCount);
    // Specular that is zero everywhere (no specular material or colours) is not interpolated at all.
    if (!ProcessVertices(state, program, layout, static_cast<const uint8_t*>(vertices), vertexCount,
                         im.vertices.data()))
        program.needSpecular = false;

    SetupContext ctx;
    ctx.program = &program;
    ctx.transformed = !layout.pretransformed;
    ctx.cull = state.renderStates[D3DRENDERSTATE_CULLMODE];
    ctx.guardX0 = static_cast<float>(program.clipX0) - kGuardBand;
    ctx.guardY0 = static_cast<float>(program.clipY0) - kGuardBand;
    ctx.guardX1 = static_cast<float>(program.clipX1) + kGuardBand;
    ctx.guardY1 = static_cast<float>(program.clipY1) + kGuardBand;

    im.triangles.clear();
    im.planes.clear();
    Sink sink;
    sink.triangles = &im.triangles;
    sink.planes = &im.planes;
    const DWORD primitives = type == D3DPT_TRIANGLELIST ? count / 3 : count - 2;
    const ClipVertex* cv = im.vertices.data();
    for (DWORD p = 0; p < primitives; ++p) {
        DWORD k[3];
        if (type == D3DPT_TRIANGLELIST) {
            k[0] = 3 * p, k[1] = 3 * p + 1, k[2] = 3 * p + 2;
        } else if (type == D3DPT_TRIANGLESTRIP) {
            // Odd triangles of a strip are reversed so every triangle keeps the strip's winding.
            k[0] = p + (p & 1), k[1] = p + 1 - (p & 1), k[2] = p + 2;
        } else {
            k[0] = 0, k[1] = p + 1, k[2] = p + 2;
        }
        DWORD v[3];
        bool valid = true;
        for (int i = 0; i < 3; ++i) {
            v[i] = indices ? indices[k[i]] : k[i];
            if (v[i] >= vertexCount) valid = false;
        }
        if (!valid) continue;
        SetupTriangle(ctx, cv[v[0]], cv[v[1]], cv[v[2]], sink);
    }
    im.lastPixels = 0;
    if (im.triangles.empty()) return DD_OK;
    program.serial = ++im.serial;
    im.drawRow = nullptr;
    if (im.wide)
        if (ShadeRowFn fused = BumpRowAvx2(program)) im.drawRow = fused;
    if (im.threads > 1 && sink.pixels >= kParallelPixels) {
        im.pool->Run(&Impl::RasterJob, &im);
        for (int i = 0; i < im.threads; ++i) im.lastPixels += im.bandPixels[i];
    } else {
        im.RasterBands(0, 1);
        im.lastPixels = im.bandPixels[0];
    }
    return DD_OK;
}

}  // namespace raster
