#include "win32_window/beat.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace win32 {

bool BeatSchedule::take(std::int64_t now) {
    if (now < next_) {
        return false;
    }
    skipPast(now);
    return true;
}

void BeatSchedule::skipPast(std::int64_t now) {
    if (next_ <= now) {
        next_ += ((now - next_) / period_ + 1) * period_;
    }
}

void WakeMargin::record(std::int64_t lateNs) {
    recent_[next_] = std::clamp<std::int64_t>(lateNs, 0, kMostNs);
    next_ = (next_ + 1) % std::size(recent_);
}

std::int64_t WakeMargin::margin() const {
    return std::min(*std::max_element(std::begin(recent_), std::end(recent_)) + kSlackNs, kMostNs);
}

namespace {

// One for every beat: they all wake through the same kind of timer.
WakeMargin wakeMargin;

// The beats that are enabled, which the message loop waits on.
std::vector<Beat*>& running() {
    static std::vector<Beat*> beats;
    return beats;
}

bool highResolutionTimers = false;

HANDLE makeTimer() {
    constexpr DWORD kHighResolution = 0x00000002; // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
    if (HANDLE timer =
            CreateWaitableTimerExW(nullptr, nullptr, kHighResolution, TIMER_ALL_ACCESS)) {
        highResolutionTimers = true;
        return timer;
    }
    // Older Windows: a plain waitable timer wakes on the system timer's ticks, which
    // timeBeginPeriod makes 1 ms for as long as the program runs.
    static const bool fineTicks = [] {
        // Loaded only here: the program would otherwise load it at every start.
        using PeriodFn = UINT(WINAPI*)(UINT);
        if (HMODULE winmm = LoadLibraryExW(L"winmm.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
            if (const auto begin = reinterpret_cast<PeriodFn>(
                    reinterpret_cast<void*>(GetProcAddress(winmm, "timeBeginPeriod")))) {
                begin(1);
            }
        }
        return true;
    }();
    (void)fineTicks;
    return CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
}

} // namespace

bool Beat::highResolution() {
    return highResolutionTimers;
}

std::int64_t Beat::now() {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    const LONGLONG seconds = count.QuadPart / frequency;
    const LONGLONG rest = count.QuadPart % frequency;
    return seconds * 1'000'000'000 + rest * 1'000'000'000 / frequency;
}

Beat::Beat(std::function<void()> onTick, std::int64_t periodNs)
    : onTick_(std::move(onTick))
    , schedule_(periodNs)
    , timer_(makeTimer()) {}

Beat::~Beat() {
    setEnabled(false);
    if (timer_) {
        CloseHandle(timer_);
    }
}

void Beat::setEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    auto& beats = running();
    if (enabled) {
        schedule_.start(now());
        beats.push_back(this);
        arm();
    } else {
        CancelWaitableTimer(timer_);
        beats.erase(std::remove(beats.begin(), beats.end(), this), beats.end());
    }
}

void Beat::arm() {
    // Relative, in 100 ns units, from the steady clock: the wall clock may be set meanwhile.
    wakeAt_ = schedule_.next() - wakeMargin.margin();
    const std::int64_t wait = std::max<std::int64_t>(wakeAt_ - now(), 0);
    LARGE_INTEGER due;
    due.QuadPart = -std::max<std::int64_t>(wait / 100, 1);
    SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE);
}

void Beat::signalled() {
    if (!enabled_) {
        return;
    }
    std::int64_t at = now();
    if (at >= wakeAt_) {
        wakeMargin.record(at - wakeAt_);
    }
    if (at < schedule_.next() && schedule_.next() - at <= WakeMargin::kMostNs) {
        while (at < schedule_.next()) {
            YieldProcessor();
            at = now();
        }
    }
    if (schedule_.take(at)) {
        arm();
        onTick_(); // may disable this beat, or others
    } else {
        arm(); // woke too early: wait again
    }
}

void Beat::modalEnded() {
    const std::int64_t at = now();
    for (Beat* beat : running()) {
        beat->schedule_.skipPast(at);
        beat->arm();
    }
}

int Beat::runMessageLoop(const std::function<bool(MSG&)>& preTranslate) {
    for (;;) {
        std::vector<Beat*> beats = running();
        std::vector<HANDLE> handles;
        for (Beat* beat : beats) {
            handles.push_back(beat->timer_);
        }
        const DWORD woke = MsgWaitForMultipleObjectsEx(DWORD(handles.size()), handles.data(),
                                                       INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke < WAIT_OBJECT_0 + handles.size()) {
            Beat* beat = beats[woke - WAIT_OBJECT_0];
            // A tick may have disabled it, or destroyed it, since the list was taken.
            const auto& now = running();
            if (std::find(now.begin(), now.end(), beat) != now.end()) {
                beat->signalled();
            }
        }
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                return static_cast<int>(message.wParam);
            }
            if (!preTranslate || !preTranslate(message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
    }
}

} // namespace win32
