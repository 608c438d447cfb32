// The thread pool hands out tiles from one queue: a worker held up inside a tile never keeps the other
// tiles from being done by the calling thread, and every tile runs exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/host/thread_pool.h"

namespace {

struct HeldWorker {
    static constexpr int kTiles = 8;
    std::mutex mutex;
    std::condition_variable changed;
    int done = 0;
    bool workerInside = false;
    bool timedOut = false;
    int runs[kTiles] = {};

    // A worker's first tile waits until every other tile is done, which only the calling thread can do
    // while the worker waits; the calling thread's first tile waits (a while) for the worker to come in.
    static void Job(void* context, int thread, int tile) {
        HeldWorker& h = *static_cast<HeldWorker*>(context);
        std::unique_lock<std::mutex> lock(h.mutex);
        ++h.runs[tile];
        if (thread != 0 && !h.workerInside) {
            h.workerInside = true;
            h.changed.notify_all();
            if (!h.changed.wait_for(lock, std::chrono::seconds(60), [&] { return h.done == kTiles - 1; }))
                h.timedOut = true;
        } else if (thread == 0 && h.done == 0) {
            h.changed.wait_for(lock, std::chrono::seconds(10), [&] { return h.workerInside; });
        }
        ++h.done;
        h.changed.notify_all();
    }
};

}  // namespace

TEST(RasterPool, TheCallerTakesTheTilesOfAWorkerThatIsHeldUp) {
    host::ThreadPool pool(2);
    for (int round = 0; round < 3; ++round) {
        HeldWorker h;
        pool.Run(&HeldWorker::Job, &h, HeldWorker::kTiles);
        EXPECT_FALSE(h.timedOut) << "round " << round << ": the held worker's wait was never ended";
        EXPECT_EQ(h.done, HeldWorker::kTiles);
        for (int t = 0; t < HeldWorker::kTiles; ++t) EXPECT_EQ(h.runs[t], 1) << "tile " << t;
    }
}

TEST(RasterPool, EveryTileRunsOnceWhateverTheCount) {
    for (int threads : {1, 2, 5}) {
        host::ThreadPool pool(threads);
        for (int tiles : {0, 1, 3, 100}) {
            std::vector<int> runs(static_cast<size_t>(tiles), 0);
            std::mutex m;
            struct Context {
                std::vector<int>* runs;
                std::mutex* m;
            } context{&runs, &m};
            pool.Run(
                [](void* c, int, int tile) {
                    Context& ctx = *static_cast<Context*>(c);
                    std::lock_guard<std::mutex> lock(*ctx.m);
                    ++(*ctx.runs)[static_cast<size_t>(tile)];
                },
                &context, tiles);
            for (int t = 0; t < tiles; ++t)
                EXPECT_EQ(runs[static_cast<size_t>(t)], 1) << threads << " threads, tile " << t;
        }
    }
}

// A job may take only some of the pool's threads (a rasterizer set to fewer threads than the process has):
// no tile runs on a thread past that count, and every tile still runs once.
TEST(RasterPool, AJobTakesNoMoreThreadsThanItAsks) {
    host::ThreadPool pool(4);
    for (int limit : {1, 2, 4}) {
        std::vector<int> runs(64, 0);
        std::mutex m;
        int highest = 0;
        struct Context {
            std::vector<int>* runs;
            std::mutex* m;
            int* highest;
        } context{&runs, &m, &highest};
        pool.Run(
            [](void* c, int thread, int tile) {
                Context& ctx = *static_cast<Context*>(c);
                std::lock_guard<std::mutex> lock(*ctx.m);
                ++(*ctx.runs)[static_cast<size_t>(tile)];
                *ctx.highest = std::max(*ctx.highest, thread);
            },
            &context, 64, limit);
        EXPECT_LT(highest, limit);
        for (int t = 0; t < 64; ++t) EXPECT_EQ(runs[static_cast<size_t>(t)], 1) << limit << " threads, tile " << t;
    }
}
