// A small persistent pool that runs one job over a queue of tiles: the calling thread and its workers take
// the next tile from the queue until none is left, so a worker the system does not schedule in time only
// leaves its share to the others. Nothing is allocated per job.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace raster::detail {

class ThreadPool {
public:
    using Job = void (*)(void* context, int thread, int tile);

    explicit ThreadPool(int threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int Size() const { return static_cast<int>(workers_.size()) + 1; }
    // Runs job(context, thread, t) once for every tile t in [0, tiles), taken in order by whichever thread
    // is free (thread 0 is the caller). Returns when every tile is done; it waits for a worker only while
    // that worker is inside a tile, never for one that has not started.
    void Run(Job job, void* context, int tiles);

private:
    void WorkerLoop(int index);
    int Take(uint32_t generation, int tiles);
    void Work(int thread, uint32_t generation, Job job, void* context, int tiles);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    Job job_ = nullptr;
    void* context_ = nullptr;
    int tiles_ = 0;
    uint32_t generation_ = 0;
    bool stop_ = false;
    std::atomic<uint64_t> queue_{0};  // generation << 32 | next tile
    std::atomic<int> done_{0};        // tiles finished in the current job
};

}  // namespace raster::detail
