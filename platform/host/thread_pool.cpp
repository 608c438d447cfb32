// Persistent worker threads taking tiles from a shared queue.
#include "platform/host/thread_pool.h"

#ifdef __linux__
#include <sched.h>
#endif
#include <algorithm>
#include <cstdio>
#include <system_error>

namespace host {

// On Linux the affinity mask decides, so a process bound to 2 of 8 cores gets 2. Otherwise the
// hardware count is used, and its 0 for "unknown" becomes 1.
int UsableCores() {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

// The count includes the caller: 4 starts three workers, 1 starts none.
ThreadPool::ThreadPool(int threads) { Reserve(threads); }

ThreadPool::~ThreadPool() {
    {
        // Setting the flag under the mutex keeps a worker from missing it between its check and
        // its sleep. The lock is released before joining, because waking workers need it.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

int ThreadPool::Size() const { return size_.load(std::memory_order_acquire); }

int ThreadPool::Reserve(int threads) {
    threads = std::min(threads, kMaxThreads);
    std::lock_guard<std::mutex> turn(turn_);  // no job runs while workers are added
    // Shared by all pools: after one refusal no pool tries to start further threads.
    static std::atomic<bool> told{false};
    while (static_cast<int>(workers_.size()) + 1 < threads && !told.load()) {
        const int index = static_cast<int>(workers_.size()) + 1;
        try {
            workers_.emplace_back([this, index] { WorkerLoop(index); });
        } catch (const std::system_error& e) {
            // A limit on processes or threads: the pool works with those it has (the caller at least).
            if (!told.exchange(true))
                std::fprintf(stderr, "Rendering on %d of %d threads: no more could be started (%s)\n", index, threads,
                             e.code().message().c_str());
            break;
        }
        size_.store(index + 1, std::memory_order_release);
    }
    return Size();
}

// The next tile of job `generation`, or -1 when that job has none left (or is over).
int ThreadPool::Take(uint32_t generation, int tiles) {
    // Generation and next tile share one word, so a worker late from an old job cannot take a tile
    // of the new one: its exchange fails, and the reloaded state shows another generation. With
    // generation 3 and tile 5 waiting, the exchange leaves 3 and 6 and returns 5.
    uint64_t state = queue_.load(std::memory_order_acquire);
    for (;;) {
        if (static_cast<uint32_t>(state >> 32) != generation ||
            static_cast<uint32_t>(state) >= static_cast<uint32_t>(tiles))
            return -1;
        if (queue_.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel))
            return static_cast<int>(state & 0xFFFFFFFFu);
    }
}

void ThreadPool::Work(int thread, uint32_t generation, Job job, void* context, int tiles) {
    int finished = 0;
    for (int tile; (tile = Take(generation, tiles)) >= 0; ++finished) job(context, thread, tile);
    // Whoever brings the count to `tiles` wakes Run: with 10 tiles, a worker adding its 4 to the
    // caller's 6 does so. A thread that finished none must not touch the count, which may already
    // belong to a later job.
    if (finished > 0 && done_.fetch_add(finished, std::memory_order_acq_rel) + finished == tiles) {
        // Without the lock, the wake-up could fall between Run's check of the count and its sleep,
        // and be lost.
        std::lock_guard<std::mutex> lock(mutex_);
        finished_.notify_all();
    }
}

void ThreadPool::Run(Job job, void* context, int tiles, int threads) {
    if (tiles <= 0) return;
    std::lock_guard<std::mutex> turn(turn_);
    const int limit = threads <= 0 ? Size() : std::min(threads, Size());
    if (limit <= 1 || tiles == 1) {
        for (int t = 0; t < tiles; ++t) job(context, 0, t);
        return;
    }
    uint32_t generation;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = job;
        context_ = context;
        tiles_ = tiles;
        limit_ = limit;
        generation = ++generation_;
        // The count is reset before the queue is published, since tiles can be taken as soon as
        // the new generation is visible there.
        done_.store(0, std::memory_order_relaxed);
        queue_.store(static_cast<uint64_t>(generation) << 32, std::memory_order_release);
    }
    wake_.notify_all();
    Work(0, generation, job, context, tiles);
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits for finished tiles, not for workers, so one that wakes late finds the queue empty and
    // holds nobody up.
    finished_.wait(lock, [&] { return done_.load(std::memory_order_acquire) == tiles; });
}

void ThreadPool::WorkerLoop(int index) {
    uint32_t seen;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        seen = generation_;  // jobs before this worker started are over
    }
    for (;;) {
        Job job;
        void* context;
        int tiles;
        bool takesPart;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_) return;
            seen = generation_;
            // Copied under the mutex, because the next Run may overwrite these fields while this
            // worker is still on its way to Take.
            job = job_;
            context = context_;
            tiles = tiles_;
            // The caller is thread 0, so a limit of 3 admits workers 1 and 2.
            takesPart = index < limit_;
        }
        if (takesPart) Work(index, seen, job, context, tiles);
    }
}

}  // namespace host
