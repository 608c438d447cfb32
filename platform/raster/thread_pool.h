// A small persistent pool: the calling thread and its workers run one job together, each with its own
// index, and the call returns when all are done. Nothing is allocated per job.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace raster::detail {

class ThreadPool {
public:
    using Job = void (*)(void* context, int index, int count);

    explicit ThreadPool(int threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int Size() const { return static_cast<int>(workers_.size()) + 1; }
    // Runs job(context, i, Size()) for every i, index 0 on the calling thread.
    void Run(Job job, void* context);

private:
    void WorkerLoop(int index);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable start_;
    std::condition_variable done_;
    Job job_ = nullptr;
    void* context_ = nullptr;
    unsigned long generation_ = 0;
    int pending_ = 0;
    bool stop_ = false;
};

}  // namespace raster::detail
