/*
 * Polls the card's ports on a beat and turns the samples into records for one consumer. After a
 * first sample in start(), the sampling thread runs loop(), which waits for a beat, calls read()
 * and passes the result to take(), which queues a record only for a change, a gap or a new period.
 * On the consumer's side drain() turns those records back into calls on a sink. Plain fields such
 * as previous_ and gap_ have no lock: they pass between threads when the sampling thread is
 * started and joined, so stop() must come before other code touches them.
 */
#include "monitor/sampler.h"

#include "card/address.h"
#include "card/encoding.h"
#include "card/hex_text.h"

#include <condition_variable>
#include <cstring>
#include <future>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <sched.h>
#endif
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace monitor {

namespace {

// The sampling thread's real-time class: FIFO at a middling priority, above every
// ordinary thread and below the kernel's own.
card::Refusal askRealtime() {
#ifdef _WIN32
    if (!SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL)) {
        return card::Refusal::because("the time-critical priority was refused (error " +
                                      std::to_string(GetLastError()) + ")");
    }
    return {};
#else
    sched_param parameters{};
    parameters.sched_priority = 50;
    if (const int error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters)) {
        return card::Refusal::because(std::string("the real-time class was refused: ") +
                                      std::strerror(error));
    }
    return {};
#endif
}

} // namespace

const char* gapCauseName(GapCause cause) {
    switch (cause) {
    case GapCause::Overrun:
        return "overrun";
    case GapCause::Full:
        return "lost";
    case GapCause::Pause:
        return "paused";
    case GapCause::Trigger:
        return "waiting for the trigger";
    }
    return "gap";
}

Timing Timing::system() {
    struct Waiter {
        std::mutex mutex;
        std::condition_variable_any woken;
    };
    // A std::function must be copyable and a mutex is not, so the lambda holds the waiter by
    // shared_ptr, and copies of this Timing wait on the same one.
    auto waiter = std::make_shared<Waiter>();
    Timing timing;
    timing.now = [] { return Clock::now(); };
    timing.sleepUntil = [waiter](Clock::time_point deadline, const std::stop_token& stop) {
        std::unique_lock<std::mutex> hold(waiter->mutex);
        // Nothing but the deadline or a stop ends the wait; request_stop wakes it.
        waiter->woken.wait_until(hold, stop, deadline, [] { return false; });
        return !stop.stop_requested();
    };
    return timing;
}

Sampler::Sampler(card::PortDriver& driver, Timing timing, std::size_t queueCapacity)
    : driver_(driver)
    , timing_(std::move(timing))
    , queue_(queueCapacity) {}

// Joins here because thread_ is declared before gap_, reportMutex_ and others: left to its own
// destructor, the thread would be joined only after those were destroyed.
Sampler::~Sampler() {
    stop();
}

std::optional<std::string> Sampler::failure() const {
    const std::lock_guard<std::mutex> hold(reportMutex_);
    return failure_;
}

std::optional<std::string> Sampler::realtimeRefused() const {
    const std::lock_guard<std::mutex> hold(reportMutex_);
    return realtimeRefused_;
}

SamplerTotals Sampler::totals() const {
    SamplerTotals totals;
    totals.knownUs = knownUs_.load(std::memory_order_acquire);
    totals.samples = samples_.load(std::memory_order_relaxed);
    totals.overruns = overruns_.load(std::memory_order_relaxed);
    totals.lost = lost_.load(std::memory_order_relaxed);
    return totals;
}

std::int64_t Sampler::usSince(Clock::time_point at) const {
    return std::chrono::duration_cast<std::chrono::microseconds>(at - origin_).count();
}

// Port 0 fills bits 0 to 7, port 1 bits 8 to 15 and port 2 bits 16 to 23; a port not sampled
// leaves zeros. One failed port discards the whole sample. failure_ is set before nothing is
// returned, which start() relies on when it dereferences failure().
std::optional<Sampler::Read> Sampler::read(const std::array<bool, 3>& ports, std::int16_t base) {
    const card::PortMap map = card::portMap(base);
    const Clock::time_point before = timing_.now();
    std::uint32_t levels = 0;
    for (std::size_t port = 0; port < ports.size(); ++port) {
        if (!ports[port]) {
            continue;
        }
        const std::int16_t address = map[card::kPorts[port]];
        const std::int16_t value = driver_.In8255(address);
        if (!card::isByte(value)) {
            std::string text = "the card driver failed reading " + card::hexAddress(address);
            if (const std::string why = driver_.lastFailure(); !why.empty()) {
                text += ": " + why;
            }
            const std::lock_guard<std::mutex> hold(reportMutex_);
            failure_ = text;
            return std::nullopt;
        }
        levels |= std::uint32_t(value) << (8 * port);
    }
    // The middle of the reads: each port was read within half their time of it.
    return Read{levels, before + (timing_.now() - before) / 2};
}

card::Refusal Sampler::start(const Options& options) {
    stop();
    {
        const std::lock_guard<std::mutex> hold(reportMutex_);
        failure_.reset();
        realtimeRefused_.reset();
    }
    std::uint32_t lines = 0;
    for (std::size_t port = 0; port < 3; ++port) {
        lines |= options.sampledPorts[port] ? 0xFFu << (8 * port) : 0u;
    }
    if (begun_ && lines != sampledLines_) {
        begun_ = false; // other lines: another recording
    }
    // The beats count from here, before the read: the thread's first falls at first + period, and
    // a duration runs from here too. Recorded times count from origin_ instead.
    const Clock::time_point first = timing_.now();
    const std::optional<Read> taken = read(options.sampledPorts, options.base);
    if (!taken) {
        return card::Refusal::because(*failure());
    }
    const Clock::time_point stamp = taken->stamp;
    const std::uint32_t levels = taken->levels;
    const int period = options.periodUs;
    periodUs_.store(period, std::memory_order_relaxed);
    ++samples_;
    if (!begun_) {
        begun_ = true;
        origin_ = stamp;
        sampledLines_ = lines;
        previous_ = {0, levels & lines};
        gap_.reset();
        // The queue holds nothing of an earlier recording (see reset), so both fit.
        const SampleRecord records[] = {{0, previous_.levels, lines, SampleRecord::Kind::Begin},
                                        {0, 0, std::uint32_t(period), SampleRecord::Kind::Stretch}};
        stretchPeriodUs_ = period;
        stretchPending_ = !queue_.tryPush(records, 2);
        publish(0);
    } else {
        // Time goes on from the old origin_. With the last sample at 5000 us and this one at 9000,
        // the pause is the gap 5000 to 9000; a gap already open from 4000 makes it 4000 to 9000.
        const Sample sample{usSince(stamp), levels & lines};
        // A gap left open at the pause becomes part of it.
        gap_ = OpenGap{gap_ ? gap_->fromUs : previous_.us, GapCause::Pause, sample};
        previous_ = sample;
        if (period != stretchPeriodUs_) {
            stretchPeriodUs_ = period;
            stretchPending_ = true;
        }
    }

    // Set before the thread exists: a run that ends at once stores false, which a later store here
    // would overwrite.
    running_.store(true, std::memory_order_release);
    std::promise<card::Refusal> realtime;
    std::future<card::Refusal> realtimeAnswer = realtime.get_future();
    thread_ = std::jthread(
        [this, options, first, asked = std::move(realtime)](std::stop_token stop) mutable {
#ifdef __linux__
            // The kernel may otherwise let a wait run up to 50 us late, half a beat at 100 us.
            prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
#endif
            asked.set_value(options.realtime ? askRealtime() : card::Refusal());
            loop(std::move(stop), options, first);
        });
    if (const card::Refusal refused = realtimeAnswer.get()) {
        const std::lock_guard<std::mutex> hold(reportMutex_);
        realtimeRefused_ = refused.reason();
    }
    return {};
}

// The join also makes the thread's last writes to the plain fields visible to the caller, so
// start(), finish() and reset() may use them afterwards.
void Sampler::stop() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    running_.store(false, std::memory_order_release);
}

// Belongs on the consumer's thread, which may also push once the sampling thread is joined.
// Draining first makes room for the gap's two records, which fit even the smallest queue of two
// slots; the second drain delivers them.
std::int64_t Sampler::finish(Sink& sink) {
    stop();
    drain(sink);
    if (gap_) {
        flushGap(); // fits: the queue was just emptied
    }
    return drain(sink);
}

void Sampler::reset() {
    stop();
    // What the consumer has not taken belongs to the recording being forgotten.
    queue_.drain([](const SampleRecord&) {});
    begun_ = false;
    gap_.reset();
    stretchPending_ = false;
    samples_ = 0;
    overruns_ = 0;
    lost_ = 0;
    knownUs_ = 0;
}

// Read at the top of loop(), so a wait under way still ends on the old period. Must be above 0,
// since loop() divides by it.
void Sampler::setPeriodUs(int periodUs) {
    periodUs_.store(periodUs, std::memory_order_relaxed);
}

void Sampler::publish(std::int64_t knownUs) {
    knownUs_.store(knownUs, std::memory_order_release);
}

bool Sampler::pushStretch(std::int64_t us) {
    const SampleRecord stretch{us, 0, std::uint32_t(stretchPeriodUs_), SampleRecord::Kind::Stretch};
    return queue_.tryPush(&stretch, 1);
}

// Pushes both ends in one call, so the consumer never meets a GapFrom whose GapTo was refused.
// Without room gap_ stays as it is, for a later try.
bool Sampler::flushGap() {
    const SampleRecord records[] = {
        {gap_->fromUs, 0, std::uint32_t(gap_->cause), SampleRecord::Kind::GapFrom},
        {gap_->last.us, gap_->last.levels, 0, SampleRecord::Kind::GapTo}};
    if (!queue_.tryPush(records, 2)) {
        return false;
    }
    publish(gap_->last.us);
    gap_.reset();
    return true;
}

// previous_ is the last sample taken, handed over or not, and equals gap_->last while a gap is
// open. Once the gap is flushed, comparing with previous_ therefore compares with the levels its
// GapTo record gave.
void Sampler::take(const Sample& sample, bool late) {
    if (late) {
        // Whatever changed since the last sample changed at a time not known.
        if (!gap_) {
            gap_ = OpenGap{previous_.us, GapCause::Overrun, sample};
        } else {
            gap_->last = sample;
        }
        previous_ = sample;
        return;
    }
    // Gap, period and change go in time order, and a refused push skips the rest. An unchanged
    // sample needs no record and only moves the known time on. Say 1000 was handed over and the
    // samples at 2000 and 3000 did not fit: lost_ grows by 2 and the gap runs 1000 to 3000. At
    // 4000 the gap goes first, then a change if the levels differ from those at 3000.
    bool handedOver = !gap_ || flushGap();
    if (handedOver && stretchPending_) {
        handedOver = pushStretch(previous_.us);
        stretchPending_ = !handedOver;
    }
    if (handedOver && ((sample.levels ^ previous_.levels) & sampledLines_) != 0) {
        const SampleRecord record{sample.us, sample.levels, 0, SampleRecord::Kind::Change};
        handedOver = queue_.tryPush(&record, 1);
    }
    if (handedOver) {
        previous_ = sample;
        publish(sample.us);
        return;
    }
    // The queue is full: this sample is lost, and the time from the last one handed over
    // becomes a gap, handed over once there is room.
    ++lost_;
    if (!gap_) {
        gap_ = OpenGap{previous_.us, GapCause::Full, sample};
    } else {
        gap_->last = sample;
    }
    previous_ = sample;
}

void Sampler::loop(std::stop_token stop, Options options, Clock::time_point beat) {
    const Clock::time_point end = options.durationUs > 0
                                      ? beat + std::chrono::microseconds(options.durationUs)
                                      : Clock::time_point::max();
    while (!stop.stop_requested()) {
        const int periodUs = periodUs_.load(std::memory_order_relaxed);
        if (periodUs != stretchPeriodUs_) {
            stretchPeriodUs_ = periodUs;
            stretchPending_ = true;
        }
        const auto period = std::chrono::microseconds(periodUs);
        // With a duration of 3500 us and a period of 1000, beats come at 1000, 2000 and 3000; the
        // 500 left hold no other.
        if (end - beat < period) {
            break; // the next beat would be past the duration
        }
        beat += period;
        if (!timing_.sleepUntil(beat, stop)) {
            break;
        }
        const Clock::time_point woke = timing_.now();
        bool late = false;
        // With a period of 1000, a beat due at 5000 and a wake at 7300, missed is 2: the beats at
        // 5000 and 6000 are counted, beat moves to 7000 and the next is due at 8000, still on the
        // same grid.
        if (woke - beat >= period) {
            // Beats that went by while this thread could not run are counted, not invented.
            const auto missed = (woke - beat) / period;
            overruns_.fetch_add(std::uint64_t(missed), std::memory_order_relaxed);
            if (end - beat < period * missed) {
                break;
            }
            beat += period * missed;
            late = true;
        }
        const std::optional<Read> taken = read(options.sampledPorts, options.base);
        if (!taken) {
            break;
        }
        samples_.fetch_add(1, std::memory_order_relaxed);
        take({usSince(taken->stamp), taken->levels & sampledLines_}, late);
        if (onSample) {
            onSample(beat, woke);
        }
    }
    // Ended by itself (the duration, a failure): what it saw is handed over whole. Paused,
    // an open gap stays open and the pause joins it.
    if (gap_ && !stop.stop_requested()) {
        flushGap();
    }
    running_.store(false, std::memory_order_release);
}

std::int64_t Sampler::drain(Sink& sink) {
    // Must be loaded before the queue is read. The other way round, a change pushed in between
    // could be left in the queue while its time was already reported as reached. Records newer
    // than this load may still turn up, hence the max below.
    std::int64_t known = knownUs_.load(std::memory_order_acquire);
    queue_.drain([&](const SampleRecord& record) {
        known = std::max(known, record.us);
        switch (record.kind) {
        case SampleRecord::Kind::Begin:
            consumerLevels_ = record.levels;
            sink.begin(record.us, record.detail, record.levels);
            break;
        case SampleRecord::Kind::Stretch:
            sink.stretch(record.us, int(record.detail));
            break;
        case SampleRecord::Kind::Change:
            // Records carry only levels; the changed lines come from comparing with what the sink
            // was last told, which is why a gap's end updates consumerLevels_ too.
            sink.change(record.us, record.levels, record.levels ^ consumerLevels_);
            consumerLevels_ = record.levels;
            break;
        case SampleRecord::Kind::GapFrom:
            consumerGapFrom_ = record.us;
            consumerGapCause_ = GapCause(record.detail);
            break;
        case SampleRecord::Kind::GapTo:
            sink.gap(consumerGapFrom_, record.us, consumerGapCause_, record.levels);
            consumerLevels_ = record.levels;
            break;
        }
    });
    sink.reached(known);
    return known;
}

} // namespace monitor
