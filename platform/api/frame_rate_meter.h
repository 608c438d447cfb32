// Frames per second, measured over periods of at least a given length: the one meter of the shell's frame
// rate, the controls window's and the window title's. Each reading gives the clock and the frames counted so
// far; the first only starts the first period, so no rate exists before a period has closed.
#pragma once

#include <algorithm>
#include <cstdint>

class FrameRateMeter {
public:
    // `periodSeconds`: 0 (the default) closes a period at every reading after the first (a rate per frame).
    FrameRateMeter() = default;
    explicit FrameRateMeter(double periodSeconds) : periodSeconds_(periodSeconds) {}

    // One reading: the clock `now` (in ticks, `ticksPerSecond` of them a second) and the frames counted so far.
    // True when it closed a period: Rate() is then the frames of that period per second (0 when none came).
    bool Read(std::int64_t now, std::int64_t ticksPerSecond, std::uint64_t frames) {
        if (!started_ || ticksPerSecond <= 0) {
            Start(now, frames);
            return false;
        }
        const std::int64_t ticks = std::max<std::int64_t>(now - start_, 1);  // a clock that did not move: one tick
        const double seconds = static_cast<double>(ticks) / static_cast<double>(ticksPerSecond);
        if (seconds < periodSeconds_) return false;
        rate_ = static_cast<double>(frames - framesAtStart_) / seconds;
        hasRate_ = true;
        Start(now, frames);
        return true;
    }
    bool HasRate() const { return hasRate_; }
    double Rate() const { return rate_; }
    // Forgets every reading (the next one starts afresh).
    void Reset() { *this = FrameRateMeter(periodSeconds_); }

private:
    void Start(std::int64_t now, std::uint64_t frames) {
        started_ = true;
        start_ = now;
        framesAtStart_ = frames;
    }

    double periodSeconds_ = 0.0;
    bool started_ = false;
    std::int64_t start_ = 0;
    std::uint64_t framesAtStart_ = 0;
    bool hasRate_ = false;
    double rate_ = 0.0;
};
