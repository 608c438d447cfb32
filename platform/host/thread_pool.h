// The process's worker threads: one persistent pool that runs one job at a time over a queue of tiles. The
// calling thread and the workers take the next tile from the queue until none is left, so a worker the system
// does not schedule in time only leaves its share to the others. Nothing is allocated per job. The rasterizers
// shade on it and DirectDraw shares large copies out on it (work_parts.h).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace host {

class ThreadPool {
public:
    using Job = void (*)(void* context, int thread, int tile);
    static constexpr int kMaxThreads = 16;

    explicit ThreadPool(int threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Threads that can take part in a job, the caller included.
    int Size() const;
    // Starts workers until `threads` can take part (at most kMaxThreads). A thread the system refuses is told
    // once on standard error and the pool goes on with those it has; returns Size().
    int Reserve(int threads);
    // Runs job(context, thread, t) once for every tile t in [0, tiles), taken in order by whichever of the
    // first `threads` threads is free (thread 0 is the caller; 0 or less: all of them). Returns when every tile
    // is done; it waits for a worker only while that worker is inside a tile, never for one that has not
    // started. Calls from several threads take turns; a job must not run another on the same pool.
    void Run(Job job, void* context, int tiles, int threads = 0);

private:
    void WorkerLoop(int index);
    int Take(uint32_t generation, int tiles);
    void Work(int thread, uint32_t generation, Job job, void* context, int tiles);

    std::mutex turn_;  // one job at a time
    std::vector<std::thread> workers_;
    std::atomic<int> size_{1};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    Job job_ = nullptr;
    void* context_ = nullptr;
    int tiles_ = 0;
    int limit_ = 0;  // threads taking part in the current job
    uint32_t generation_ = 0;
    bool stop_ = false;
    std::atomic<uint64_t> queue_{0};  // generation << 32 | next tile
    std::atomic<int> done_{0};        // tiles finished in the current job
};

// The cores this process may run on (a process pinned to one core gets one).
int UsableCores();

}  // namespace host
