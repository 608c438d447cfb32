// The rasterizer's front: assembles primitives, runs vertex processing, clipping and set-up on the calling
// thread, bins the triangles to bands of rows, then shades the bands, taken from a queue by any free thread.
#include <algorithm>
#ifdef __linux__
#include <sched.h>
#endif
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

// The cores this process may run on (a process pinned to one core gets one thread).
int UsableCores() {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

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

// The positions in the vertex (or index) stream of triangle p's corners.
void TriangleCorners(D3DPRIMITIVETYPE type, DWORD p, DWORD k[3]) {
    if (type == D3DPT_TRIANGLELIST) {
        k[0] = 3 * p, k[1] = 3 * p + 1, k[2] = 3 * p + 2;
    } else if (type == D3DPT_TRIANGLESTRIP) {
        // Odd triangles of a strip are reversed so every triangle keeps the strip's winding.
        k[0] = p + (p & 1), k[1] = p + 1 - (p & 1), k[2] = p + 2;
    } else {
        k[0] = 0, k[1] = p + 1, k[2] = p + 2;
    }
}

// Points and lines: primitives with their own lists of pixels.
class PixelListSink : public PixelSink {
public:
    std::vector<Triangle>* primitives;
    std::vector<float>* planes;
    std::vector<int>* firstPixel;  // per primitive, into the pixel lists; one more entry ends the last
    std::vector<int32_t>* xs;
    std::vector<int32_t>* ys;
    float* AddPrimitive(Triangle& prim, int planeFloats) override {
        prim.planeOffset = static_cast<int>(planes->size());
        primitives->push_back(prim);
        firstPixel->back() = static_cast<int>(xs->size());
        firstPixel->push_back(static_cast<int>(xs->size()));
        planes->resize(planes->size() + static_cast<size_t>(planeFloats));
        return planes->data() + prim.planeOffset;
    }
    void AddPixel(int x, int y) override {
        xs->push_back(x);
        ys->push_back(y);
        firstPixel->back() = static_cast<int>(xs->size());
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
    ShadeSpansFn drawSpans = nullptr;  // a specialised span shader chosen for the current draw, or null
    bool wide = false;
    uint64_t serial = 0;
    long long lastPixels = 0;
    long long threadPixels[16] = {};
    DrawProgram program;
    int threads = 1;
    std::vector<int> firstPixel;
    std::vector<int32_t> pixelX, pixelY;

    // Shades the pixel lists of points and lines, in order, on the calling thread.
    long long ShadePixelLists() {
        ShadeScratch& S = scratch[0];
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < kBatch; ++i) S.factor[c][i] = program.factor[c];
        long long pixels = 0;
        for (size_t k = 0; k < triangles.size(); ++k) {
            const Triangle& prim = triangles[k];
            const float* planeData = planes.data() + prim.planeOffset;
            for (int i = firstPixel[k]; i < firstPixel[k + 1];) {
                const int n = std::min(kBatch, firstPixel[k + 1] - i);
                for (int j = 0; j < n; ++j) {
                    S.px[j] = pixelX[static_cast<size_t>(i + j)];
                    S.py[j] = pixelY[static_cast<size_t>(i + j)];
                }
                shadeBatch(program, prim, planeData, n, S);
                pixels += n;
                i += n;
            }
        }
        return pixels;
    }

    // Points, lines and the corners or edges of triangles in the point and wireframe fill modes.
    void SetupPixelPrimitives(const SetupContext& ctx, const PipelineState& state, D3DPRIMITIVETYPE type, DWORD count,
                              const WORD* indices, DWORD vertexCount) {
        const ClipVertex* cv = vertices.data();
        auto vertexAt = [&](DWORD k, DWORD& v) {
            v = indices ? indices[k] : k;
            return v < vertexCount;
        };
        const DWORD fill = state.renderStates[D3DRENDERSTATE_FILLMODE];
        PixelListSink pixels;
        pixels.primitives = &triangles;
        pixels.planes = &planes;
        pixels.firstPixel = &firstPixel;
        pixels.xs = &pixelX;
        pixels.ys = &pixelY;
        firstPixel.assign(1, 0);
        pixelX.clear();
        pixelY.clear();
        // LASTPIXEL (on by default) draws the end point of every line; wireframe edges never draw theirs,
        // as the next edge starts there.
        const bool lastPixel = state.renderStates[D3DRENDERSTATE_LASTPIXEL] != FALSE;
        DWORD v[3];
        if (type == D3DPT_POINTLIST) {
            for (DWORD k = 0; k < count; ++k)
                if (vertexAt(k, v[0])) SetupPoint(ctx, cv[v[0]], pixels);
        } else if (type == D3DPT_LINELIST || type == D3DPT_LINESTRIP) {
            const DWORD lines = type == D3DPT_LINELIST ? count / 2 : count - 1;
            for (DWORD l = 0; l < lines; ++l) {
                const DWORD k = type == D3DPT_LINELIST ? 2 * l : l;
                if (vertexAt(k, v[0]) && vertexAt(k + 1, v[1])) SetupLine(ctx, cv[v[0]], cv[v[1]], lastPixel, pixels);
            }
        } else {
            const DWORD primitives = type == D3DPT_TRIANGLELIST ? count / 3 : count - 2;
            for (DWORD p = 0; p < primitives; ++p) {
                DWORD k[3];
                TriangleCorners(type, p, k);
                if (!vertexAt(k[0], v[0]) || !vertexAt(k[1], v[1]) || !vertexAt(k[2], v[2])) continue;
                if (!TriangleFacesViewer(ctx, cv[v[0]], cv[v[1]], cv[v[2]])) continue;
                for (int i = 0; i < 3; ++i) {
                    if (fill == D3DFILL_POINT)
                        SetupPoint(ctx, cv[v[i]], pixels);
                    else
                        SetupLine(ctx, cv[v[i]], cv[v[(i + 1) % 3]], false, pixels);
                }
            }
        }
    }

    void SetThreads(int count) {
        threads = std::clamp(count, 1, 16);
        pool.reset();
        pool = std::make_unique<ThreadPool>(threads);
        scratch.resize(static_cast<size_t>(threads));
    }

    // Tiles are bands of 16 rows in absolute position; each triangle is binned to the bands it touches, in
    // draw order, and a band is shaded by one thread from its first triangle to its last. Pixels are
    // gathered into batches along rows; a batch never leaves its triangle's part of a band, so batches
    // (and results) are the same whatever the number of threads.
    std::vector<int> binStart;  // per band, into binTriangles; one more entry ends the last band
    std::vector<int> binTriangles;
    std::vector<int> binCursor;
    int firstBand = 0;
    int bandCount = 0;

    void BinTriangles(int clipY0, int clipY1) {
        firstBand = clipY0 >> kBandShift;
        bandCount = ((clipY1 - 1) >> kBandShift) - firstBand + 1;
        binStart.assign(static_cast<size_t>(bandCount) + 1, 0);
        for (const Triangle& tri : triangles)
            for (int b = tri.minY >> kBandShift; b <= tri.maxY >> kBandShift; ++b) ++binStart[b - firstBand + 1];
        for (int b = 0; b < bandCount; ++b) binStart[b + 1] += binStart[b];
        binTriangles.resize(static_cast<size_t>(binStart[bandCount]));
        std::vector<int>& next = binCursor;
        next.assign(binStart.begin(), binStart.end() - 1);
        for (int t = 0; t < static_cast<int>(triangles.size()); ++t) {
            const Triangle& tri = triangles[t];
            for (int b = tri.minY >> kBandShift; b <= tri.maxY >> kBandShift; ++b)
                binTriangles[next[b - firstBand]++] = t;
        }
    }

    static void TileJob(void* context, int thread, int tile) { static_cast<Impl*>(context)->RasterBand(thread, tile); }

    void RasterBand(int thread, int tile) {
        long long pixels = 0;
        ShadeScratch& S = scratch[static_cast<size_t>(thread)];
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < kBatch; ++i) S.factor[c][i] = program.factor[c];
        const int band = firstBand + tile;
        const int bandY0 = band << kBandShift, bandY1 = bandY0 + (1 << kBandShift) - 1;
        for (int k = binStart[tile]; k < binStart[tile + 1]; ++k) {
            const Triangle& tri = triangles[static_cast<size_t>(binTriangles[static_cast<size_t>(k)])];
            const float* planeData = planes.data() + tri.planeOffset;
            int n = 0;
            Span spans[1 << kBandShift];
            int spanCount = 0;
            for (int y = std::max(tri.minY, bandY0); y <= std::min(tri.maxY, bandY1); ++y) {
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
                if (drawSpans) {
                    spans[spanCount++] = Span{y, static_cast<int>(lo), static_cast<int>(hi)};
                    continue;
                }
                for (int x = static_cast<int>(lo); x <= hi;) {
                    const int take = static_cast<int>(std::min<int64_t>(hi - x + 1, kBatch - n));
                    for (int j = 0; j < take; ++j) {
                        S.px[n + j] = x + j;
                        S.py[n + j] = y;
                    }
                    n += take;
                    x += take;
                    if (n == kBatch) {
                        shadeBatch(program, tri, planeData, n, S);
                        n = 0;
                    }
                }
            }
            if (n > 0) shadeBatch(program, tri, planeData, n, S);
            if (spanCount > 0) drawSpans(program, tri, planeData, spans, spanCount, S);
        }
        threadPixels[thread] += pixels;
    }
};

Rasterizer::Rasterizer() : impl_(std::make_unique<Impl>()) {
    UseWideVectors(true);
    impl_->SetThreads(UsableCores());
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
    if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return DDERR_INVALIDPARAMS;
    im.lastPixels = 0;
    const DWORD least = type == D3DPT_POINTLIST ? 1 : (type <= D3DPT_LINESTRIP ? 2 : 3);
    if (count < least || vertexCount == 0) return DD_OK;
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
    const ClipVertex* cv = im.vertices.data();
    auto vertexAt = [&](DWORD k, DWORD& v) {
        v = indices ? indices[k] : k;
        return v < vertexCount;
    };

    const DWORD fill = state.renderStates[D3DRENDERSTATE_FILLMODE];
    const bool triangles = type >= D3DPT_TRIANGLELIST;
    if (!triangles || fill == D3DFILL_POINT || fill == D3DFILL_WIREFRAME) {
        im.SetupPixelPrimitives(ctx, state, type, count, indices, vertexCount);
        if (im.triangles.empty()) return DD_OK;
        program.serial = ++im.serial;
        im.lastPixels = im.ShadePixelLists();
        return DD_OK;
    }

    Sink sink;
    sink.triangles = &im.triangles;
    sink.planes = &im.planes;
    const DWORD primitives = type == D3DPT_TRIANGLELIST ? count / 3 : count - 2;
    for (DWORD p = 0; p < primitives; ++p) {
        DWORD k[3];
        TriangleCorners(type, p, k);
        DWORD v[3];
        if (!vertexAt(k[0], v[0]) || !vertexAt(k[1], v[1]) || !vertexAt(k[2], v[2])) continue;
        SetupTriangle(ctx, cv[v[0]], cv[v[1]], cv[v[2]], sink);
    }
    im.lastPixels = 0;
    if (im.triangles.empty()) return DD_OK;
    program.serial = ++im.serial;
    im.drawSpans = nullptr;
    if (im.wide)
        if (ShadeSpansFn fused = BumpRowAvx2(program)) im.drawSpans = fused;
    im.BinTriangles(program.clipY0, program.clipY1);
    for (long long& p : im.threadPixels) p = 0;
    if (im.threads > 1 && sink.pixels >= kParallelPixels) {
        im.pool->Run(&Impl::TileJob, &im, im.bandCount);
    } else {
        for (int t = 0; t < im.bandCount; ++t) im.RasterBand(0, t);
    }
    for (int i = 0; i < im.threads; ++i) im.lastPixels += im.threadPixels[i];
    return DD_OK;
}

}  // namespace raster
