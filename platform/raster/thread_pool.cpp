// Persistent worker threads for large draws.
#include "platform/raster/thread_pool.h"

namespace raster::detail {

// Keeps threads asleep between jobs and wakes them all for each one. Run publishes the job and
// raises `generation_` under the mutex, does share 0 itself and waits until `pending_` is zero. A
// worker compares `generation_` with the last value it saw, so it takes a job once. The caller
// counts as a thread, hence one worker fewer.
ThreadPool::ThreadPool(int threads) {
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this, i] { WorkerLoop(i); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so that a worker between its test and its sleep cannot miss it.
        stop_ = true;
    }
    start_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void ThreadPool::Run(Job job, void* context) {
    if (workers_.empty()) {
        job(context, 0, 1);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = job;
        context_ = context;
        pending_ = static_cast<int>(workers_.size());
        ++generation_;
    }
    start_.notify_all();
    job(context, 0, Size());
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
}

void ThreadPool::WorkerLoop(int index) {
    unsigned long seen = 0;
    for (;;) {
        Job job;
        void* context;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            start_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_) return;
            seen = generation_;
            job = job_;
            context = context_;
        }
        job(context, index, Size());
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (--pending_ == 0) done_.notify_one();
        }
    }
}

}  // namespace raster::detail
