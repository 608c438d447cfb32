#include "apps/texture/batch.h"

#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apps/texture/contact_sheet.h"
#include "apps/texture/files.h"
#include "apps/texture/formats.h"
#include "apps/texture/job.h"
#include "apps/texture/plan.h"
#include "apps/texture/report.h"

namespace tool {

namespace {

// ---- results through a pipe: a length, then the fields, each a length and its bytes ----

void PutField(std::string& out, const std::string& field) {
    const std::uint32_t n = static_cast<std::uint32_t>(field.size());
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
    out += field;
}

bool GetField(const std::string& in, std::size_t& at, std::string& field) {
    std::uint32_t n = 0;
    if (in.size() - at < sizeof n) return false;
    std::memcpy(&n, in.data() + at, sizeof n);
    at += sizeof n;
    if (in.size() - at < n) return false;
    field.assign(in, at, n);
    at += n;
    return true;
}

void PutList(std::string& out, const std::vector<std::string>& list) {
    PutField(out, std::to_string(list.size()));
    for (const std::string& item : list) PutField(out, item);
}

bool GetList(const std::string& in, std::size_t& at, std::vector<std::string>& list) {
    std::string field;
    if (!GetField(in, at, field)) return false;
    const unsigned long count = std::strtoul(field.c_str(), nullptr, 10);
    for (unsigned long i = 0; i < count; ++i) {
        if (!GetField(in, at, field)) return false;
        list.push_back(field);
    }
    return true;
}

std::string Serialise(const JobResult& r) {
    std::string out;
    PutField(out, std::string(r.ok ? "1" : "0") + (r.written ? "1" : "0"));
    for (const std::string* s : {&r.input, &r.output, &r.error, &r.toolkitLog, &r.format}) PutField(out, *s);
    PutField(out, std::to_string(r.width) + " " + std::to_string(r.height) + " " + std::to_string(r.levels) + " " +
                      std::to_string(r.bytes) + " " + std::to_string(r.psnr) + " " + std::to_string(r.psnrAlpha));
    PutList(out, r.notes);
    PutList(out, r.kept);
    return out;
}

bool Deserialise(const std::string& in, JobResult& r) {
    std::size_t at = 0;
    std::string field;
    if (!GetField(in, at, field) || field.size() != 2) return false;
    r.ok = field[0] == '1';
    r.written = field[1] == '1';
    for (std::string* s : {&r.input, &r.output, &r.error, &r.toolkitLog, &r.format})
        if (!GetField(in, at, *s)) return false;
    if (!GetField(in, at, field)) return false;
    unsigned long long bytes = 0;
    if (std::sscanf(field.c_str(), "%d %d %d %llu %lf %lf", &r.width, &r.height, &r.levels, &bytes, &r.psnr,
                    &r.psnrAlpha) != 6)
        return false;
    r.bytes = bytes;
    return GetList(in, at, r.notes) && GetList(in, at, r.kept);
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool SendMessage(int fd, const std::string& message) {
    const std::uint32_t n = static_cast<std::uint32_t>(message.size());
    return WriteAll(fd, &n, sizeof n) && WriteAll(fd, message.data(), message.size());
}

bool ReceiveMessage(int fd, std::string& message) {
    std::uint32_t n = 0;
    if (!ReadAll(fd, &n, sizeof n)) return false;
    message.resize(n);
    return ReadAll(fd, message.data(), n);
}

// ---- workers ----

struct Worker {
    pid_t pid = -1;
    int toWorker = -1, fromWorker = -1;
    int job = -1;  // the job it is working on, or -1
};

// The worker's loop: a job index in, a result out, until it is told to stop (index -1) or the pipe closes.
[[noreturn]] void WorkerLoop(const Options& options, const std::vector<Job>& jobs, int in, int out) {
    for (;;) {
        std::int32_t index = -1;
        if (!ReadAll(in, &index, sizeof index) || index < 0 || index >= static_cast<std::int32_t>(jobs.size())) break;
        if (!SendMessage(out, Serialise(RunJob(options, jobs[static_cast<std::size_t>(index)])))) break;
    }
    std::fflush(nullptr);
    _exit(0);
}

bool StartWorker(const Options& options, const std::vector<Job>& jobs, Worker& w) {
    int down[2], up[2];
    if (pipe(down) != 0) return false;
    if (pipe(up) != 0) {
        close(down[0]);
        close(down[1]);
        return false;
    }
    std::fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {down[0], down[1], up[0], up[1]}) close(fd);
        return false;
    }
    if (pid == 0) {
        // A worker does not outlive the batch: when the parent is killed, the worker ends (and removes
        // the file it was writing) too.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        close(down[1]);
        close(up[0]);
        WorkerLoop(options, jobs, down[0], up[1]);
    }
    close(down[0]);
    close(up[1]);
    w = Worker{pid, down[1], up[0], -1};
    return true;
}

void StopWorker(Worker& w) {
    if (w.pid < 0) return;
    const std::int32_t stop = -1;
    WriteAll(w.toWorker, &stop, sizeof stop);
    close(w.toWorker);
    close(w.fromWorker);
    waitpid(w.pid, nullptr, 0);
    w.pid = -1;
}

// A job the plan settled (refused, or nothing to write) goes to no worker.
bool Settled(const Job& job) { return !job.refusal.empty() || job.allKept; }

// Jobs handed out to a pool of worker processes, a worker replaced when it dies, and the jobs converted in
// this process when no worker can be had.
class Batch {
public:
    Batch(const Options& options, const std::vector<Job>& jobs, Report& report)
        : options_(options), jobs_(jobs), report_(report) {}

    // Every job from `next_` on, one after another in this process.
    void ConvertRestHere() {
        for (; next_ < jobs_.size(); ++next_, ++finished_) {
            const Job& job = jobs_[next_];
            report_.Started(job.input);
            report_.Finished(RunJob(options_, job));
        }
    }

    // False when no worker could be started (nothing was handed out).
    bool StartPool(int workers) {
        std::signal(SIGPIPE, SIG_IGN);  // a worker that died must not take the batch with it
        pool_.assign(static_cast<std::size_t>(workers), Worker{});
        int running = 0;
        for (Worker& w : pool_)
            if (StartWorker(options_, jobs_, w)) {
                ++running;
                Give(w);
            }
        return running > 0;
    }

    void RunPool() {
        while (finished_ < jobs_.size()) {
            std::vector<pollfd> fds;
            std::vector<Worker*> owners;
            for (Worker& w : pool_)
                if (w.pid >= 0) {
                    fds.push_back(pollfd{w.fromWorker, POLLIN, 0});
                    owners.push_back(&w);
                }
            if (fds.empty()) {
                // Every worker is gone: the rest is converted here.
                ConvertRestHere();
                break;
            }
            if (poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            for (std::size_t i = 0; i < fds.size(); ++i)
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) Collect(*owners[i]);
        }
        for (Worker& w : pool_) StopWorker(w);
    }

private:
    // The worker's next job (refused jobs on the way are reported at once), or its stop when none is left.
    void Give(Worker& w) {
        while (next_ < jobs_.size() && Settled(jobs_[next_])) {
            report_.Finished(NotRun(jobs_[next_++]));
            ++finished_;
        }
        if (next_ >= jobs_.size()) return StopWorker(w);
        const std::int32_t index = static_cast<std::int32_t>(next_);
        w.job = static_cast<int>(next_++);
        report_.Started(jobs_[static_cast<std::size_t>(w.job)].input);
        if (!WriteAll(w.toWorker, &index, sizeof index)) {
            // It died before taking the job: the job is given out again.
            --next_;
            w.job = -1;
            StopWorker(w);
        }
    }

    // The result a worker sent, or, when it ended without one, its job failed and a new worker in its place.
    void Collect(Worker& w) {
        std::string message;
        JobResult r;
        if (ReceiveMessage(w.fromWorker, message) && Deserialise(message, r)) {
            report_.Finished(r);
            ++finished_;
            w.job = -1;
            Give(w);
            return;
        }
        int status = 0;
        close(w.toWorker);
        close(w.fromWorker);
        waitpid(w.pid, &status, 0);
        w.pid = -1;
        if (w.job >= 0) {
            report_.Finished(Failed(jobs_[static_cast<std::size_t>(w.job)],
                                    WIFSIGNALED(status)
                                        ? "the converting process ended on signal " + std::to_string(WTERMSIG(status))
                                        : "the converting process ended without a result"));
            ++finished_;
            w.job = -1;
        }
        if (next_ < jobs_.size() && StartWorker(options_, jobs_, w)) Give(w);
    }

    const Options& options_;
    const std::vector<Job>& jobs_;
    Report& report_;
    std::vector<Worker> pool_;
    std::size_t next_ = 0, finished_ = 0;
};

}  // namespace

int AvailableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

int RunBatch(const Options& options) {
    const auto start = std::chrono::steady_clock::now();
    const std::vector<Job> jobs = PlanJobs(options);
    Report report(jobs.size(), options.verbose);
    const char* dxt =
        !options.conversion.format->blocks || ChannelBlockCount(options.conversion.format->pixelFormat) != 0 ? ""
        : ddraw::DXTCompression() == ddraw::DXTMode::Fast                                                    ? "fast"
                                                          : "careful";
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    if (const std::string refusal = ContactSheetRefusal(options, jobs); !refusal.empty()) {
        std::fprintf(stderr, "torlith-texture: --contact-sheet %s: %s, never written over\n",
                     options.contactSheet.c_str(), refusal.c_str());
        return 2;
    }
    // The sheet comes after every job, before the summary; its failure counts as one.
    auto finish = [&](int workers) {
        const int sheet = WriteContactSheet(options, jobs);
        return std::max(report.Summary(elapsed(), workers, dxt), sheet);
    };

    std::string error;
    if (!MakeFolders(options.outputFolder, error)) {
        for (const Job& job : jobs) report.Finished(Failed(job, job.refusal.empty() ? error : job.refusal));
        return report.Summary(elapsed(), 1, dxt);
    }

    const int wanted = options.jobs > 0 ? options.jobs : AvailableProcessors();
    const auto runnable =
        static_cast<std::size_t>(std::count_if(jobs.begin(), jobs.end(), [](const Job& job) { return !Settled(job); }));
    const int workers = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(wanted), runnable));
    Batch batch(options, jobs, report);
    if (workers <= 1 || !batch.StartPool(workers)) {
        // One job at a time, or no process could be started: convert here, one after another.
        batch.ConvertRestHere();
        return finish(1);
    }
    batch.RunPool();
    return finish(workers);
}

}  // namespace tool
