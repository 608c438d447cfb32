/*
 * Prints each job's outcome as it ends and keeps the totals for the closing summary. Results go to
 * standard output; notes, failures and the progress line go to standard error. Finished clears the
 * progress line, prints, counts and draws it again, so Summary must come after the last job. The
 * counters are changed without a lock, so calls must not overlap.
 */
#include "apps/texture/report.h"

#include <unistd.h>

#include <cstdio>

namespace tool {

namespace {

// Empty lines are dropped and a last line without a newline is still printed: "a\n\nb" gives two
// lines.
void PrintLines(const std::string& text, const char* prefix) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) std::fprintf(stderr, "%s%s\n", prefix, text.substr(start, end - start).c_str());
        start = end + 1;
    }
}

}  // namespace

Report::Report(std::size_t total, bool verbose)
    : total_(total), verbose_(verbose), terminal_(isatty(STDERR_FILENO) != 0) {}

void Report::Started(const std::string& input) {
    // With several jobs running, the progress line names the one started last.
    current_ = input;
    Progress();
}

void Report::Finished(const JobResult& r) {
    ClearProgress();
    ++done_;
    if (verbose_ && !r.toolkitLog.empty()) {
        std::fprintf(stderr, "%s: the toolkit's messages:\n", r.input.c_str());
        PrintLines(r.toolkitLog, "  ");
    }
    for (const std::string& note : r.notes)
        std::fprintf(stderr, "torlith-texture: note: %s: %s\n", r.input.c_str(), note.c_str());
    for (const std::string& kept : r.kept)
        std::fprintf(stderr, "torlith-texture: %s: %s is already there: kept (-y replaces it)\n", r.input.c_str(),
                     kept.c_str());
    // A failed job that also kept files counts as failed only, so the subtraction in Summary
    // cannot go below zero.
    if (!r.ok) {
        ++failed_;
        std::fprintf(stderr, "torlith-texture: %s: %s\n", r.input.c_str(), r.error.c_str());
        if (!verbose_ && !r.toolkitLog.empty()) PrintLines(r.toolkitLog, "  toolkit: ");
    } else if (!r.kept.empty()) {
        ++kept_;
    }
    std::fflush(stderr);
    if (r.ok && r.written) {
        levels_ += static_cast<std::uint64_t>(r.levels);
        bytes_ += r.bytes;
        // A negative value means no measurement, and such a job stays out of the mean.
        if (r.psnr >= 0) psnrSum_ += r.psnr, ++psnrCount_;
        std::printf("%s -> %s: %s %d x %d, %d level%s, %llu bytes", r.input.c_str(), r.output.c_str(), r.format.c_str(),
                    r.width, r.height, r.levels, r.levels == 1 ? "" : "s", static_cast<unsigned long long>(r.bytes));
        if (r.psnr >= 0) std::printf(", PSNR %.2f dB", r.psnr);
        if (r.psnrAlpha >= 0) std::printf(" (alpha %.2f dB)", r.psnrAlpha);
        std::printf("\n");
        std::fflush(stdout);
    }
    Progress();
}

int Report::Summary(double seconds, int workers, const char* dxt) {
    ClearProgress();
    std::printf("Converted %zu of %zu file%s", done_ - failed_ - kept_, total_, total_ == 1 ? "" : "s");
    if (failed_ > 0 && kept_ > 0)
        std::printf(" (%zu failed, %zu kept what was there)", failed_, kept_);
    else if (failed_ > 0)
        std::printf(" (%zu failed)", failed_);
    else if (kept_ > 0)
        std::printf(" (%zu kept what was there)", kept_);
    std::printf(": %llu level%s, %llu bytes", static_cast<unsigned long long>(levels_), levels_ == 1 ? "" : "s",
                static_cast<unsigned long long>(bytes_));
    if (psnrCount_ > 0) std::printf(", mean PSNR %.2f dB", psnrSum_ / psnrCount_);
    // An empty `dxt` drops its label too; it must not be null.
    std::printf(" in %.2f s (%d job%s%s%s)\n", seconds, workers, workers == 1 ? "" : "s", dxt[0] ? ", DXT " : "", dxt);
    std::fflush(stdout);
    // The status is 0 only if nothing failed and nothing was kept.
    return failed_ == 0 && kept_ == 0 ? 0 : 1;
}

// Drawn on standard error only when it is a terminal, and cleared before anything else is printed.
void Report::Progress() {
    // After the last job nothing is drawn, which leaves the line free for the summary.
    if (!terminal_ || done_ == total_) return;
    // Returns to the first column and erases the line, so a shorter name leaves no remains of a
    // longer one.
    std::fprintf(stderr, "\r\033[K[%zu/%zu] %s", done_, total_, current_.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void Report::ClearProgress() {
    if (!shown_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    shown_ = false;
}

}  // namespace tool
