#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace win32 {

// When the beats of a periodic timer are due, in nanoseconds of a steady clock: on a grid
// from its start, so lateness never accumulates into drift. A beat that could not be
// taken in time is taken late, once; beats passed over meanwhile are skipped, not made up.
class BeatSchedule {
public:
    explicit BeatSchedule(std::int64_t periodNs)
        : period_(periodNs) {}

    void start(std::int64_t now) { next_ = now + period_; }
    std::int64_t next() const { return next_; }
    // True when a beat is due at now; the schedule then moves to the next beat to come.
    bool take(std::int64_t now);
    // Skips every beat due by now without taking it: those that fell while a modal box
    // kept the handlers from running.
    void skipPast(std::int64_t now);

private:
    std::int64_t period_;
    std::int64_t next_ = 0;
};

// How early a beat wakes before it is due, to wait out the rest awake: as late as the
// timer was seen to wake over its last few beats, and a little more. A high-resolution
// timer on Windows wakes within a fraction of a millisecond; wine's within a few.
class WakeMargin {
public:
    static constexpr std::int64_t kSlackNs = 200'000;
    static constexpr std::int64_t kMostNs = 4'000'000;

    void record(std::int64_t lateNs);
    std::int64_t margin() const;

private:
    // Until it has seen the timer wake, as early as it ever wakes.
    std::int64_t recent_[8] = {kMostNs, kMostNs, kMostNs, kMostNs,
                               kMostNs, kMostNs, kMostNs, kMostNs};
    std::size_t next_ = 0;
};

// A 500 ms timer of the windows, feeding the message loop: a waitable timer set for each
// beat's time less the wake margin, high resolution where Windows has it (10 1803 on),
// else with the system timer at 1 ms; the last of the margin is waited out awake. A plain
// SetTimer would tick in steps of about 15.6 ms.
// Silent while a modal box is open, as on Linux, so a tick never runs inside a handler
// that waits on a box.
class Beat {
public:
    static constexpr std::int64_t kPeriodNs = 500'000'000;

    explicit Beat(std::function<void()> onTick, std::int64_t periodNs = kPeriodNs);
    ~Beat();
    Beat(const Beat&) = delete;
    Beat& operator=(const Beat&) = delete;

    bool isEnabled() const { return enabled_; }
    // Enabling a running beat leaves its grid alone.
    void setEnabled(bool enabled);

    // Runs the program's message loop until WM_QUIT, taking every enabled beat on time;
    // dialog is given each message first for keyboard navigation (IsDialogMessage).
    static int runMessageLoop(const std::function<bool(MSG&)>& preTranslate = {});
    // A modal box has closed: the beats that fell while it was open are skipped.
    static void modalEnded();

    // Nanoseconds of the steady clock the beats keep (QueryPerformanceCounter).
    static std::int64_t now();
    // Whether Windows gave a high-resolution waitable timer (10 1803 on).
    static bool highResolution();

private:
    void arm();
    void signalled();

    std::function<void()> onTick_;
    BeatSchedule schedule_;
    std::int64_t wakeAt_ = 0;
    HANDLE timer_ = nullptr;
    bool enabled_ = false;
};

} // namespace win32
