// The rasterizer's front: assembles primitives, runs vertex processing, clipping and set-up on the calling
// thread, bins the triangles to bands of rows, then shades the bands, taken from a queue by any free thread.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/host/work_parts.h"
#include "platform/raster/raster_internal.h"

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
    float* AddTriangle(Triangle& tri, int planeFloats) override {
        tri.planeOffset = static_cast<int>(planes->size());
        triangles->push_back(tri);
        planes->resize(planes->size() + static_cast<size_t>(planeFloats));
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
    ShadeBatchFn shadeBatch = nullptr;
    bool wide = false;
    uint64_t serial = 0;
    long long lastPixels = 0;
    long long threadPixels[16] = {};
    DrawProgram program;  // the span program of the last draw, kept while its inputs stay the same
    int threads = 1;

    // What `program` was compiled from: a draw with the same reuses it.
    struct ProgramInputs {
        bool valid = false;
        uint64_t states = 0, textures = 0;
        DWORD fvf = 0;
        SurfaceView colour, depth;
        bool hasDepth = false;
    } inputs;
    bool needSpecular = false;  // the program's own, before a draw without specular colours clears it
    FusedFamily family = FusedFamily::None;
    // The shaders picked for the program, by whether it adds specular (a draw may clear it).
    struct Shaders {
        bool picked = false;
        ShadeSpansFn inOrder = nullptr, resolved = nullptr, depth = nullptr;
        SpanPath path = SpanPath::General;
    } shaders[2];
    long long programsCompiled = 0;
    SpanPath lastPath = SpanPath::General;
    pipeline::FixedFunction derived;  // the states of draws given as a PipelineState

    static bool SameView(const SurfaceView& a, const SurfaceView& b) {
        return a.bits == b.bits && a.pitch == b.pitch && a.width == b.width && a.height == b.height &&
               a.slack == b.slack && a.palette == b.palette &&
               std::memcmp(&a.format, &b.format, sizeof(DDPIXELFORMAT)) == 0;
    }

    // Compiles the span program unless the last one was made from the same states, textures, target and vertex
    // format; false when it cannot be drawn.
    bool Prepare(const pipeline::FixedFunction& ff, const BoundTextures& textures, const RenderTarget& target,
                 DWORD fvf) {
        const bool hasDepth = target.depth != nullptr;
        if (inputs.valid && inputs.states == ff.version && inputs.textures == textures.version && inputs.fvf == fvf &&
            SameView(inputs.colour, target.colour) && inputs.hasDepth == hasDepth &&
            (!hasDepth || SameView(inputs.depth, *target.depth))) {
            program.needSpecular = needSpecular;
            return true;
        }
        inputs.valid = false;
        ++programsCompiled;
        if (!CompileDraw(ff, textures.stages, target, fvf, program)) return false;
        program.serial = ++serial;
        needSpecular = program.needSpecular;
        family = AdmitFused(ff.key);
        for (Shaders& sh : shaders) sh.picked = false;
        inputs = ProgramInputs{true, ff.version, textures.version, fvf, target.colour, SurfaceView{}, hasDepth};
        if (hasDepth) inputs.depth = *target.depth;
        return true;
    }

    // The fused span shaders of the program as it stands (null: the general shaders).
    const Shaders& PickShaders() {
        Shaders& sh = shaders[program.needSpecular ? 1 : 0];
        if (sh.picked) return sh;
        sh = Shaders{};
        sh.picked = true;
        if (!wide || family == FusedFamily::None) return sh;
        if (family == FusedFamily::Blended) {
            sh.inOrder = BlendRowAvx2(program);
            if (sh.inOrder) sh.path = SpanPath::Blended;
            return sh;
        }
        sh.inOrder = BumpRowAvx2(program, SpanDepth::InOrder);
        if (!sh.inOrder) return sh;
        sh.path = family == FusedFamily::Bumped ? SpanPath::Bumped : SpanPath::SingleTexture;
        if (program.depth == DepthKind::Bits16 && program.zFunc == D3DCMP_LESSEQUAL && program.zWrite) {
            sh.resolved = BumpRowAvx2(program, SpanDepth::Resolved);
            sh.depth = NearestDepthAvx2(program);
        }
        return sh;
    }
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
    void SetupPixelPrimitives(const SetupContext& ctx, const pipeline::Key& key, D3DPRIMITIVETYPE type, DWORD count,
                              const WORD* indices, DWORD vertexCount) {
        const ClipVertex* cv = vertices.data();
        auto vertexAt = [&](DWORD k, DWORD& v) {
            v = indices ? indices[k] : k;
            return v < vertexCount;
        };
        const DWORD fill = key.fillMode;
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
        const bool lastPixel = key.lastPixel != 0;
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

    // The process's pool is shared by every rasterizer; this one takes at most `count` of its threads.
    void SetThreads(int count) {
        const int wanted = std::clamp(count, 1, host::ThreadPool::kMaxThreads);
        threads = std::min(wanted, host::Workers().Reserve(wanted));
        scratch.resize(static_cast<size_t>(threads));
        bandSpans.resize(static_cast<size_t>(threads));
    }

    // Triangle draws are shaded from `held`: either one draw, in order, right away, or, with deferral, a run of
    // opaque draws that test depth with LESSEQUAL and write it. Those are resolved per band: a first pass keeps
    // the nearest depth of every pixel over all of them, a second shades, in draw order, only the pixels whose
    // depth equals it. The last fragment to pass LESSEQUAL in order is the last one at the final depth, so the
    // picture is the one of drawing in order, with each pixel shaded about once.
    struct HeldDraw {
        DrawProgram program;
        std::vector<Triangle> triangles;
        std::vector<float> planes;
        ShadeSpansFn spans = nullptr;  // a specialised span shader, or null: the general batch shader
        ShadeSpansFn depth = nullptr;  // resolved draws: the depth-only pass
    };
    std::vector<HeldDraw> held;
    int heldCount = 0;
    bool deferral = false;

    // A clear of the whole viewport held for the next flush (HoldClear): each band clears its own rows just
    // before its triangles are drawn, so the clear's writes land in the cache the drawing then works in. Its
    // views are copies; the job points at them.
    bool clearHeld = false;
    bool clearInBands = false;  // during a flush: the bands clear their rows
    ClearJob heldClear{};
    SurfaceView clearColour, clearDepth;

    // Clears rows [y0, y1) of the held clear on the threads.
    void ClearRows(int y0, int y1) {
        if (y0 >= y1) return;
        const long long pixels = static_cast<long long>(heldClear.box.x1 - heldClear.box.x0) * (y1 - y0);
        if (threads <= 1 || pixels < kParallelPixels) {
            ClearJob::Rows(&heldClear, y0, y1);
            return;
        }
        struct Job {
            ClearJob* clear;
            int y0, y1;
        } job{&heldClear, y0, y1};
        constexpr int kRows = 32;
        host::Workers().Run(
            [](void* c, int, int tile) {
                const Job& j = *static_cast<const Job*>(c);
                const int first = j.y0 + tile * kRows;
                ClearJob::Rows(j.clear, first, std::min(j.y1, first + kRows));
            },
            &job, (y1 - y0 + kRows - 1) / kRows, threads);
    }

    // Tiles are bands of 16 rows in absolute position; each triangle is binned to the bands it touches, in
    // draw order, and a band is shaded by one thread from its first triangle to its last. Pixels are
    // gathered into batches along rows; a batch never leaves its triangle's part of a band, so batches
    // (and results) are the same whatever the number of threads.
    struct BinEntry {
        int draw, triangle;
    };
    std::vector<int> binStart;  // per band, into binEntries; one more entry ends the last band
    std::vector<BinEntry> binEntries;
    std::vector<int> binCursor;
    int firstBand = 0;
    int bandCount = 0;

    void BinTriangles() {
        int clipY0 = held[0].program.clipY0, clipY1 = held[0].program.clipY1;
        for (int d = 1; d < heldCount; ++d) {
            clipY0 = std::min(clipY0, held[static_cast<size_t>(d)].program.clipY0);
            clipY1 = std::max(clipY1, held[static_cast<size_t>(d)].program.clipY1);
        }
        firstBand = clipY0 >> kBandShift;
        bandCount = ((clipY1 - 1) >> kBandShift) - firstBand + 1;
        binStart.assign(static_cast<size_t>(bandCount) + 1, 0);
        for (int d = 0; d < heldCount; ++d)
            for (const Triangle& tri : held[static_cast<size_t>(d)].triangles)
                for (int b = tri.minY >> kBandShift; b <= tri.maxY >> kBandShift; ++b) ++binStart[b - firstBand + 1];
        for (int b = 0; b < bandCount; ++b) binStart[b + 1] += binStart[b];
        binEntries.resize(static_cast<size_t>(binStart[bandCount]));
        std::vector<int>& next = binCursor;
        next.assign(binStart.begin(), binStart.end() - 1);
        for (int d = 0; d < heldCount; ++d) {
            const std::vector<Triangle>& tris = held[static_cast<size_t>(d)].triangles;
            for (int t = 0; t < static_cast<int>(tris.size()); ++t)
                for (int b = tris[t].minY >> kBandShift; b <= tris[t].maxY >> kBandShift; ++b)
                    binEntries[next[b - firstBand]++] = BinEntry{d, t};
        }
    }

    // One edge's bound on the spans of successive rows: floor(N(y) / d), with N growing by `step` a row, kept as
    // quotient and remainder so that no row needs a division.
    struct EdgeBound {
        int64_t q, r, d, stepQ, stepR;
        void Start(int64_t n, int64_t divisor, int64_t step) {
            d = divisor;
            q = FloorDiv(n, d);
            r = n - q * d;
            stepQ = FloorDiv(step, d);
            stepR = step - stepQ * d;
        }
        void Next() {
            q += stepQ;
            r += stepR;
            if (r >= d) {
                ++q;
                r -= d;
            }
        }
    };

    // The rows of a triangle inside the band, as spans (pixels x inside every edge: a·x + b·y + c ≥ 0);
    // returns how many.
    static int TriangleSpans(const Triangle& tri, int bandY0, int bandY1, Span* out) {
        const int y0 = std::max(tri.minY, bandY0), y1 = std::min(tri.maxY, bandY1);
        EdgeBound lower[3], upper[3];
        const Edge* flat[3];
        int lowers = 0, uppers = 0, flats = 0;
        for (const Edge& e : tri.edges) {
            const int64_t e0 = e.b * y0 + e.c;
            if (e.a > 0)
                lower[lowers++].Start(-e0 + e.a - 1, e.a, -e.b);  // ceil(-e0 / a)
            else if (e.a < 0)
                upper[uppers++].Start(e0, -e.a, e.b);
            else
                flat[flats++] = &e;
        }
        int count = 0;
        for (int y = y0; y <= y1; ++y) {
            int64_t lo = tri.minX, hi = tri.maxX;
            for (int i = 0; i < lowers; ++i) {
                lo = std::max(lo, lower[i].q);
                lower[i].Next();
            }
            for (int i = 0; i < uppers; ++i) {
                hi = std::min(hi, upper[i].q);
                upper[i].Next();
            }
            for (int i = 0; i < flats; ++i)
                if (flat[i]->b * y + flat[i]->c < 0) hi = lo - 1;
            if (lo <= hi) out[count++] = Span{y, static_cast<int>(lo), static_cast<int>(hi)};
        }
        return count;
    }

    // Runs `shade` (or the general batch shader) over spans of one triangle; returns their pixels.
    long long ShadeSpans(const HeldDraw& draw, const Triangle& tri, const Span* spans, int spanCount,
                         ShadeSpansFn shade, ShadeScratch& S) {
        const float* planeData = draw.planes.data() + tri.planeOffset;
        long long pixels = 0;
        for (int k = 0; k < spanCount; ++k) pixels += spans[k].x1 - spans[k].x0 + 1;
        if (shade) {
            if (spanCount > 0) shade(draw.program, tri, planeData, spans, spanCount, S);
            return pixels;
        }
        int n = 0;
        for (int k = 0; k < spanCount; ++k) {
            const int y = spans[k].y, hi = spans[k].x1;
            for (int x = spans[k].x0; x <= hi;) {
                const int take = std::min(hi - x + 1, kBatch - n);
                for (int j = 0; j < take; ++j) {
                    S.px[n + j] = x + j;
                    S.py[n + j] = y;
                }
                n += take;
                x += take;
                if (n == kBatch) {
                    shadeBatch(draw.program, tri, planeData, n, S);
                    n = 0;
                }
            }
        }
        if (n > 0) shadeBatch(draw.program, tri, planeData, n, S);
        return pixels;
    }

    static void TileJob(void* context, int thread, int tile) { static_cast<Impl*>(context)->RasterBand(thread, tile); }

    // Per thread: the spans of the band's triangles, kept from the depth pass for the shading pass.
    struct BandSpans {
        std::vector<Span> spans;
        std::vector<int> first;  // per bin entry, into spans; one more entry ends the last
    };
    std::vector<BandSpans> bandSpans;

    void RasterBand(int thread, int tile) {
        long long pixels = 0;
        ShadeScratch& S = scratch[static_cast<size_t>(thread)];
        BandSpans& B = bandSpans[static_cast<size_t>(thread)];
        const int band = firstBand + tile;
        const int bandY0 = band << kBandShift, bandY1 = bandY0 + (1 << kBandShift) - 1;
        if (clearInBands) ClearJob::Rows(&heldClear, bandY0, bandY1 + 1);
        const BinEntry* first = binEntries.data() + binStart[tile];
        const int entries = binStart[tile + 1] - binStart[tile];
        const bool resolved = held[0].depth != nullptr;  // held draws are all resolved, or one is drawn alone
        if (resolved) {
            constexpr size_t kRows = size_t{1} << kBandShift;
            if (B.spans.size() < static_cast<size_t>(entries) * kRows)
                B.spans.resize(static_cast<size_t>(entries) * kRows);
            B.first.resize(static_cast<size_t>(entries) + 1);
            int used = 0;
            for (int i = 0; i < entries; ++i) {
                const HeldDraw& draw = held[static_cast<size_t>(first[i].draw)];
                const Triangle& tri = draw.triangles[static_cast<size_t>(first[i].triangle)];
                B.first[static_cast<size_t>(i)] = used;
                const int n = TriangleSpans(tri, bandY0, bandY1, B.spans.data() + used);
                if (n > 0)
                    draw.depth(draw.program, tri, draw.planes.data() + tri.planeOffset, B.spans.data() + used, n, S);
                used += n;
            }
            B.first[static_cast<size_t>(entries)] = used;
        }
        int factorDraw = -1;
        Span rows[1 << kBandShift];
        for (int i = 0; i < entries; ++i) {
            const HeldDraw& draw = held[static_cast<size_t>(first[i].draw)];
            if (!draw.spans && factorDraw != first[i].draw) {
                factorDraw = first[i].draw;
                for (int c = 0; c < 4; ++c)
                    for (int j = 0; j < kBatch; ++j) S.factor[c][j] = draw.program.factor[c];
            }
            const Triangle& tri = draw.triangles[static_cast<size_t>(first[i].triangle)];
            if (resolved) {
                const int from = B.first[static_cast<size_t>(i)];
                pixels += ShadeSpans(draw, tri, B.spans.data() + from, B.first[static_cast<size_t>(i) + 1] - from,
                                     draw.spans, S);
            } else {
                pixels += ShadeSpans(draw, tri, rows, TriangleSpans(tri, bandY0, bandY1, rows), draw.spans, S);
            }
        }
        threadPixels[thread] += pixels;
    }

    // Shades the held draws; returns the pixels they cover.
    long long Flush() {
        if (heldCount == 0) {
            if (clearHeld) {
                clearHeld = false;
                ClearRows(static_cast<int>(heldClear.box.y0), static_cast<int>(heldClear.box.y1));
                Unregister(this);
            }
            return 0;
        }
        if (clearHeld) {
            // Folded into the bands when the draws write the memory it clears; otherwise done first, whole.
            const DrawProgram& first = held[0].program;
            clearHeld = false;
            clearInBands = (!heldClear.colour || heldClear.colour->bits == first.colourBits) &&
                           (!heldClear.depth || heldClear.depth->bits == first.depthBits);
            if (!clearInBands) ClearRows(static_cast<int>(heldClear.box.y0), static_cast<int>(heldClear.box.y1));
        }
        BinTriangles();
        long long area = 0;
        for (int d = 0; d < heldCount; ++d)
            for (const Triangle& tri : held[static_cast<size_t>(d)].triangles)
                area += static_cast<long long>(tri.maxX - tri.minX + 1) * (tri.maxY - tri.minY + 1);
        for (long long& p : threadPixels) p = 0;
        if (threads > 1 && area >= kParallelPixels) {
            host::Workers().Run(&Impl::TileJob, this, bandCount, threads);
        } else {
            for (int t = 0; t < bandCount; ++t) RasterBand(0, t);
        }
        heldCount = 0;
        if (clearInBands) {
            // The rows of the clear that no band covered.
            clearInBands = false;
            ClearRows(static_cast<int>(heldClear.box.y0), std::min<int>(firstBand << kBandShift, heldClear.box.y1));
            ClearRows(std::max<int>((firstBand + bandCount) << kBandShift, heldClear.box.y0),
                      static_cast<int>(heldClear.box.y1));
        }
        Unregister(this);
        long long pixels = 0;
        for (int i = 0; i < threads; ++i) pixels += threadPixels[i];
        return pixels;
    }

    // Whether a held draw and the next one write the same target and depth buffer.
    static bool SameTarget(const DrawProgram& a, const DrawProgram& b) {
        return a.colourBits == b.colourBits && a.colourPitch == b.colourPitch && a.depthBits == b.depthBits &&
               a.depthPitch == b.depthPitch;
    }

    // Takes the set-up triangles of `program` into the next held slot (the vectors swap, so their memory
    // circulates and the steady path allocates nothing).
    HeldDraw& Hold(ShadeSpansFn spans, ShadeSpansFn depth) {
        if (held.size() <= static_cast<size_t>(heldCount)) held.resize(static_cast<size_t>(heldCount) + 1);
        HeldDraw& h = held[static_cast<size_t>(heldCount++)];
        h.program = program;
        h.triangles.swap(triangles);
        h.planes.swap(planes);
        h.spans = spans;
        h.depth = depth;
        return h;
    }

    // Rasterizers holding draws, for FlushAll. Never destroyed: surfaces released while the program ends may
    // still call it.
    static std::mutex& RegistryMutex() {
        static std::mutex* m = new std::mutex;
        return *m;
    }
    static std::vector<Impl*>& Registry() {
        static std::vector<Impl*>* r = new std::vector<Impl*>;
        return *r;
    }
    static void Register(Impl* im) {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        std::vector<Impl*>& r = Registry();
        if (std::find(r.begin(), r.end(), im) == r.end()) r.push_back(im);
    }
    static void Unregister(Impl* im) {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        std::vector<Impl*>& r = Registry();
        r.erase(std::remove(r.begin(), r.end(), im), r.end());
    }
};

Rasterizer::Rasterizer() : impl_(std::make_unique<Impl>()) {
    UseWideVectors(true);
    impl_->SetThreads(host::UsableCores());
}

Rasterizer::~Rasterizer() { Flush(); }

void Rasterizer::SetDeferral(bool enable) {
    if (!enable) Flush();
    impl_->deferral = enable;
}

void Rasterizer::Flush() { impl_->Flush(); }

void Rasterizer::FlushAll() {
    // Flushing unregisters, so take the list first.
    std::vector<Impl*> holding;
    {
        std::lock_guard<std::mutex> lock(Impl::RegistryMutex());
        holding = Impl::Registry();
    }
    for (Impl* im : holding) im->Flush();
}

void Rasterizer::SetThreadCount(int threads) { impl_->SetThreads(threads); }

void Rasterizer::RunRows(RowsFn rows, void* context, int y0, int y1, long long pixels) {
    Impl& im = *impl_;
    if (im.threads <= 1 || pixels < kParallelPixels) {
        rows(context, y0, y1);
        return;
    }
    struct Job {
        RowsFn rows;
        void* context;
        int y0, y1;
    } job{rows, context, y0, y1};
    constexpr int kRows = 32;
    host::Workers().Run(
        [](void* c, int, int tile) {
            const Job& j = *static_cast<const Job*>(c);
            const int first = j.y0 + tile * kRows;
            j.rows(j.context, first, std::min(j.y1, first + kRows));
        },
        &job, (y1 - y0 + kRows - 1) / kRows, im.threads);
}

bool Rasterizer::HoldClear(const ClearJob& job) {
    Impl& im = *impl_;
    if (!im.deferral || im.heldCount > 0 || im.clearHeld) return false;
    im.clearColour = job.colour ? *job.colour : SurfaceView{};
    im.clearDepth = job.depth ? *job.depth : SurfaceView{};
    im.heldClear = job;
    im.heldClear.colour = job.colour ? &im.clearColour : nullptr;
    im.heldClear.depth = job.depth ? &im.clearDepth : nullptr;
    im.clearHeld = true;
    Impl::Register(&im);
    return true;
}

long long Rasterizer::LastDrawPixels() const { return impl_->lastPixels; }

void Rasterizer::UseWideVectors(bool enable) {
    for (Impl::Shaders& sh : impl_->shaders) sh.picked = false;
    impl_->shadeBatch = enable && HasAvx2() ? ShadeBatchAvx2() : nullptr;
    impl_->wide = impl_->shadeBatch != nullptr;
    if (impl_->shadeBatch == nullptr) impl_->shadeBatch = ShadeBatchSse2();
}

long long Rasterizer::ProgramsCompiled() const { return impl_->programsCompiled; }

SpanPath Rasterizer::LastSpanPath() const { return impl_->lastPath; }

uint64_t NewTexturesVersion() {
    static std::atomic<uint64_t> versions{0};
    return ++versions;
}

void ClassifyTextures(const TextureView* const textures[], pipeline::TextureClass classes[]) {
    for (DWORD s = 0; s < D3DMAX_TEXTURE_STAGES; ++s) {
        const TextureView* t = textures[s];
        classes[s] = t && t->levelCount > 0 ? pipeline::ClassOf(t->levels[0].format) : pipeline::TextureClass::None;
    }
}

HRESULT Rasterizer::Draw(const PipelineState& state, const RenderTarget& target, D3DPRIMITIVETYPE type, DWORD fvf,
                         const void* vertices, DWORD vertexCount, const WORD* indices, DWORD indexCount) {
    Impl& im = *impl_;
    pipeline::TextureClass classes[D3DMAX_TEXTURE_STAGES];
    ClassifyTextures(state.textures, classes);
    pipeline::Derive(state, classes, im.derived);
    BoundTextures textures;
    for (DWORD s = 0; s < D3DMAX_TEXTURE_STAGES; ++s) textures.stages[s] = state.textures[s];
    textures.version = NewTexturesVersion();
    return Draw(im.derived, textures, target, type, fvf, vertices, vertexCount, indices, indexCount);
}

HRESULT Rasterizer::Draw(const pipeline::FixedFunction& states, const BoundTextures& textures,
                         const RenderTarget& target, D3DPRIMITIVETYPE type, DWORD fvf, const void* vertices,
                         DWORD vertexCount, const WORD* indices, DWORD indexCount) {
    Impl& im = *impl_;
    if (vertices == nullptr && vertexCount > 0) return DDERR_INVALIDPARAMS;
    const DWORD count = indices ? indexCount : vertexCount;
    if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return DDERR_INVALIDPARAMS;
    im.lastPixels = 0;
    const DWORD least = type == D3DPT_POINTLIST ? 1 : (type <= D3DPT_LINESTRIP ? 2 : 3);
    if (count < least || vertexCount == 0) return DD_OK;
    FvfLayout layout;
    if (!ParseFvf(fvf, layout)) return DDERR_INVALIDPARAMS;
    if (!im.Prepare(states, textures, target, fvf)) return DDERR_INVALIDPARAMS;
    DrawProgram& program = im.program;
    if (program.clipX0 >= program.clipX1 || program.clipY0 >= program.clipY1) return DD_OK;

    if (im.vertices.size() < vertexCount) im.vertices.resize(vertexCount);
    // Specular that is zero everywhere (no specular material or colours) is not interpolated at all.
    if (!ProcessVertices(states, program, layout, static_cast<const uint8_t*>(vertices), vertexCount,
                         im.vertices.data()))
        program.needSpecular = false;

    SetupContext ctx;
    ctx.program = &program;
    ctx.transformed = !layout.pretransformed;
    ctx.cull = states.key.cullMode;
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

    const DWORD fill = states.key.fillMode;
    const bool triangles = type >= D3DPT_TRIANGLELIST;
    if (!triangles || fill == D3DFILL_POINT || fill == D3DFILL_WIREFRAME) {
        im.SetupPixelPrimitives(ctx, states.key, type, count, indices, vertexCount);
        if (im.triangles.empty()) return DD_OK;
        im.Flush();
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
    if (im.triangles.empty()) return DD_OK;
    const Impl::Shaders& shaders = im.PickShaders();
    im.lastPath = shaders.path;
    if (im.deferral && shaders.resolved && shaders.depth) {
        if (im.heldCount > 0 && !Impl::SameTarget(im.held[0].program, program)) im.Flush();
        im.Hold(shaders.resolved, shaders.depth);
        Impl::Register(&im);
        return DD_OK;  // drawn by the next flush; it counts no pixels here
    }
    if (im.heldCount > 0) im.Flush();  // (a held clear stays for this draw's bands)
    im.Hold(shaders.inOrder, nullptr);
    im.lastPixels = im.Flush();
    return DD_OK;
}

}  // namespace raster
