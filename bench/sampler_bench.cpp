// The sampler's beat against a loop that sleeps to an absolute deadline (clock_nanosleep,
// TIMER_ABSTIME, timer slack 1 ns) doing the same three reads through the same serialized
// simulated card, and against the sampler as it was (sleeping to 25-50 us before each beat
// and spinning the rest), interleaved round by round in one run at 1 ms and 100 us: the
// sampling thread's CPU, the period's jitter (|interval - period|) p99 and worst, and the
// beats missed (overruns). Then the sampler at 100 us with and without a real-time class.
//
// Last, the memory a recording takes at 100 us over MEMORY_SECONDS, a 1 kHz square wave
// against an idle line, in this process without the toolkit: RSS and the heap in use.
//
//   sampler_bench SECONDS_PER_RUN ROUNDS [MEMORY_SECONDS]
#include "driver/serialized_driver.h"
#include "monitor/recording.h"
#include "monitor/sampler.h"
#include "simulated_card/simulated_card.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using monitor::Clock;

// Result of one measured run. The CPU figure is a percentage of one core over the run, p99 and
// worst are deviations from the period in microseconds, and overruns is a double so that report
// can read each field through the same kind of member pointer.
struct Run {
    double cpuPercent = 0;
    double p99 = 0;
    double worst = 0;
    double overruns = 0;
};

// Collects the time each sample was taken, and the sampling thread's CPU clock.
struct Meter {
    // Microseconds between consecutive samples. The first sample has no predecessor, so N samples
    // leave N - 1 entries.
    std::vector<double> intervals;
    Clock::time_point last{};
    std::atomic<clockid_t> cpuClock{0};
    std::atomic<bool> haveClock{false};

    // Must run on the thread being measured, since pthread_self picks whose CPU clock is
    // published.
    void taken(Clock::time_point at) {
        if (!haveClock.load(std::memory_order_relaxed)) {
            clockid_t id{};
            pthread_getcpuclockid(pthread_self(), &id);
            // The id is stored before the flag. A thread that has seen haveClock true can
            // therefore read a valid cpuClock, which is why both runners wait on the flag before
            // calling cpuSeconds.
            cpuClock = id;
            haveClock = true;
        }
        if (last != Clock::time_point{}) {
            intervals.push_back(std::chrono::duration<double, std::micro>(at - last).count());
        }
        last = at;
    }
    // Reads another thread's CPU clock, which is valid only while that thread is alive, so take
    // the closing reading before the thread is joined.
    double cpuSeconds() const {
        timespec t{};
        clock_gettime(cpuClock.load(), &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    }
};

// Reduces the intervals to absolute deviations from the nominal period, so early and late beats
// count alike: at 100 us, intervals of 93 and 107 both give 7. Call it once nothing is adding to
// the meter any more, as the intervals are read without a lock.
Run summarise(Meter& meter, int periodUs, double cpu, double seconds, double overruns) {
    std::vector<double> deviation;
    for (const double i : meter.intervals) {
        deviation.push_back(std::abs(i - periodUs));
    }
    std::sort(deviation.begin(), deviation.end());
    Run run;
    run.cpuPercent = 100 * cpu / seconds;
    // Index into the sorted deviations: with 1000 of them it is 990, leaving nine larger ones
    // above. The integer division keeps the index below the size for every non-empty vector.
    run.p99 = deviation.empty() ? 0 : deviation[deviation.size() * 99 / 100];
    run.worst = deviation.empty() ? 0 : deviation.back();
    run.overruns = overruns;
    return run;
}

void sleepFor(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The loop the sampler is measured against.
Run referenceLoop(card::PortDriver& card, int periodUs, double seconds) {
    Meter meter;
    std::atomic<bool> stop{false};
    std::uint64_t overruns = 0;
    std::thread loop([&] {
        // Timer slack belongs to the calling thread, so it is set inside the loop's own thread.
        // With Linux's usual default of 50 us, wake-ups could be late by half of a 100 us period.
        prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
        const auto period = std::chrono::microseconds(periodUs);
        Clock::time_point beat = Clock::now();
        while (!stop.load(std::memory_order_relaxed)) {
            // Each deadline is derived from the previous deadline and not from the wake-up time,
            // so lateness in one beat does not accumulate as drift.
            beat += period;
            const auto since = beat.time_since_epoch();
            timespec at{};
            // Splits the deadline into whole seconds and a remainder used as nanoseconds: 5.0003 s
            // becomes 5 and 300000. Clock has to share CLOCK_MONOTONIC's epoch and nanosecond tick
            // for this to hold, as steady_clock does on Linux.
            at.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(since).count();
            at.tv_nsec = (since - std::chrono::seconds(at.tv_sec)).count();
            // clock_nanosleep returns its error instead of setting errno. As the deadline is
            // absolute, resuming after a signal does not lengthen the sleep.
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
            }
            const Clock::time_point woke = Clock::now();
            // A wake-up a full period or more late counts the whole periods lost and skips them
            // instead of catching up in a burst. With a period of 100 us, a beat at 1000 and a
            // wake-up at 1250, missed is 2, beat becomes 1200 and the next deadline is 1300.
            if (woke - beat >= period) {
                const auto missed = (woke - beat) / period;
                overruns += std::uint64_t(missed);
                beat += period * missed;
            }
            for (const std::int16_t port : {0x300, 0x301, 0x302}) {
                (void)card.In8255(port);
            }
            // Passes the wake-up time, taken before the three reads, so the time those reads take
            // in this beat is not part of its timestamp.
            meter.taken(woke);
        }
    });
    // Until the first beat has published the thread's clock there is nothing to read. Starting the
    // count here also leaves thread creation out of the CPU figure.
    while (!meter.haveClock) {
        std::this_thread::yield();
    }
    const double cpu0 = meter.cpuSeconds();
    sleepFor(seconds);
    const double cpu = meter.cpuSeconds() - cpu0;
    stop = true;
    loop.join();
    return summarise(meter, periodUs, cpu, seconds, double(overruns));
}

// The sampler's old wait: asleep until a little before the beat, awake for the rest.
monitor::Timing spinning(int periodUs) {
    monitor::Timing timing = monitor::Timing::system();
    // A quarter of the period, capped at 50 us: 25 us for a 100 us period, 50 us for 1000 us.
    const auto spin = std::chrono::microseconds(std::min(periodUs / 4, 50));
    // The system wait is copied into the capture before sleepUntil is replaced. Calling
    // timing.sleepUntil from inside the lambda instead would make it depend on the member it has
    // just overwritten.
    timing.sleepUntil = [sleep = timing.sleepUntil, spin](Clock::time_point deadline,
                                                          const std::stop_token& stop) {
        // A false result is passed straight on without spinning. The spin itself does not look at
        // the stop token, but it lasts no longer than the remaining margin.
        if (!sleep(deadline - spin, stop)) {
            return false;
        }
        while (Clock::now() < deadline) {
        }
        return true;
    };
    return timing;
}

// Measures the sampler through the same Meter and summarise as the reference loop, so the two sets
// of figures compare directly. The timing argument chooses the wait: the system one or the one
// from spinning.
Run sampler(card::PortDriver& card, int periodUs, double seconds, monitor::Timing timing,
            bool realtime = false) {
    Meter meter;
    monitor::Sampler sampler(card, std::move(timing));
    // Installed before start so that the first sample is metered too. It holds a reference to
    // meter, which is declared ahead of the sampler and so is destroyed after it.
    sampler.onSample = [&](Clock::time_point, Clock::time_point taken) { meter.taken(taken); };
    if (card::Refusal refused = sampler.start({0x300, periodUs, {true, true, true}, 0, realtime})) {
        std::fprintf(stderr, "cannot sample: %s\n", refused.reason().c_str());
        std::exit(1);
    }
    // A refused real-time class does not end the run; the reason is printed and the figures that
    // follow are still reported.
    if (realtime && sampler.realtimeRefused()) {
        std::printf("  (%s)\n", sampler.realtimeRefused()->c_str());
    }
    while (!meter.haveClock) {
        std::this_thread::yield();
    }
    const double cpu0 = meter.cpuSeconds();
    monitor::Recording recording;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        sleepFor(0.05); // a consumer taking every 50 ms, as the window does
        sampler.drain(recording);
    }
    // Read before finish, so that the work of stopping and of the last hand-over stays out of the
    // CPU figure.
    const double cpu = meter.cpuSeconds() - cpu0;
    sampler.finish(recording);
    return summarise(meter, periodUs, cpu, seconds, double(sampler.totals().overruns));
}

// The second field of statm is the resident size in pages, so 500 pages of 4096 bytes give 2000
// KiB. Yields 0 if the file cannot be opened or parsed.
long rssKiB() {
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void memory(simulated::SimulatedCard& card, card::PortDriver& serialized, bool square,
            double seconds) {
    card.setSquareWave(9, square ? 1000 : 0); // B1
    monitor::Recording recording;
    monitor::Sampler sampler(serialized);
    // Both baselines are taken once the recording and the sampler exist, so what their
    // constructors allocate is not counted as growth.
    const long rss = rssKiB();
    // glibc counts blocks it maps directly in hblkhd, apart from uordblks. Large buffers would be
    // missed without the sum.
    const long heap = long(mallinfo2().uordblks + mallinfo2().hblkhd);
    if (sampler.start({0x300, 100, {true, true, true}, 0, false})) {
        std::exit(1);
    }
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        sleepFor(0.05);
        sampler.drain(recording);
    }
    sampler.finish(recording);
    // Measured while the recording is still alive, since its destruction would give the memory
    // back.
    const long heapGrown = long(mallinfo2().uordblks + mallinfo2().hblkhd) - heap;
    // The hand-over's queue was made before: its pages count in the RSS as records fill
    // them; the heap's growth is the recording's.
    std::printf("memory at 100 us for %.0f s, %s: %llu samples, %llu edges, the recording %+ld "
                "KiB (%.1f bytes an edge), RSS %+ld KiB (the hand-over's queue of %zu KiB "
                "filling counts there)\n",
                seconds, square ? "1 kHz square wave on B1" : "idle",
                static_cast<unsigned long long>(sampler.totals().samples),
                static_cast<unsigned long long>(recording.edges()), heapGrown / 1024,
                recording.edges() ? double(heapGrown) / double(recording.edges()) : 0.0,
                rssKiB() - rss,
                monitor::Sampler::kQueueCapacity * sizeof(monitor::SampleRecord) / 1024);
    // Puts the line back to idle, so the wave does not carry over into whatever uses the card
    // next.
    card.setSquareWave(9, 0);
}

// Sorts its own copy, leaving the caller's order alone; report relies on that to pair values by
// round. An even count averages the middle two: 4, 1, 3, 2 gives 2.5. Empty input gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty()      ? 0
           : v.size() % 2 ? v[v.size() / 2]
                          : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Series {
    std::string name;
    std::vector<Run> runs;
    // Pulls one field out of every run, in round order, so that index i means the same round in
    // each series.
    std::vector<double> of(double Run::*field) const {
        std::vector<double> v;
        for (const Run& r : runs) {
            v.push_back(r.*field);
        }
        return v;
    }
};

// The first series is the reference for the others, and each series needs one run per round, as
// main fills them.
void report(const std::vector<Series>& series, double seconds) {
    const Series& reference = series.front();
    for (const Series& s : series) {
        const auto line = [&](const char* what, double Run::*field, const char* unit) {
            const std::vector<double> v = s.of(field);
            std::printf("  %-26s %-9s median %8.2f%s (min %.2f, max %.2f)", s.name.c_str(), what,
                        median(v), unit, *std::min_element(v.begin(), v.end()),
                        *std::max_element(v.begin(), v.end()));
            if (&s != &reference) {
                std::vector<double> ratios;
                const std::vector<double> base = reference.of(field);
                // Ratios are formed round by round and only then reduced to a median, so a slow
                // spell that hits a whole round largely cancels out. The printed factor can
                // therefore differ from the ratio of the two medians.
                for (std::size_t i = 0; i < v.size(); ++i) {
                    // A reference of zero gives 0 instead of a division by zero, so x0.00 on the
                    // overruns line can mean that the reference missed no beats.
                    ratios.push_back(base[i] > 0 ? v[i] / base[i] : 0);
                }
                std::printf("  x%.2f of the reference (min %.2f, max %.2f)", median(ratios),
                            *std::min_element(ratios.begin(), ratios.end()),
                            *std::max_element(ratios.begin(), ratios.end()));
            }
            std::printf("\n");
        };
        line("CPU", &Run::cpuPercent, " %");
        line("p99", &Run::p99, " us");
        line("worst", &Run::worst, " us");
        line("overruns", &Run::overruns, "");
    }
    std::printf("  (%zu rounds of %.1f s each, interleaved)\n", reference.runs.size(), seconds);
}

} // namespace

int main(int argc, char* argv[]) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    simulated::SimulatedCard card;
    // Every run reads through this wrapper, so its cost falls on all the variants alike. The card
    // itself is used directly only to set the square wave in memory.
    driver::SerializedDriver serialized(card);
    for (const int periodUs : {1000, 100}) {
        std::printf("period %d us\n", periodUs);
        std::vector<Series> series{
            {"sleeping loop (reference)", {}}, {"sampler", {}}, {"sampler, spinning the end", {}}};
        for (int round = 0; round < rounds; ++round) {
            series[0].runs.push_back(referenceLoop(serialized, periodUs, seconds));
            series[1].runs.push_back(
                sampler(serialized, periodUs, seconds, monitor::Timing::system()));
            series[2].runs.push_back(sampler(serialized, periodUs, seconds, spinning(periodUs)));
        }
        report(series, seconds);
    }
    std::printf("period 100 us, real-time class\n");
    // Here the plain sampler comes first and so becomes the reference; the ratios show what the
    // real-time class changes.
    std::vector<Series> series{{"sampler", {}}, {"sampler, real-time (FIFO 50)", {}}};
    for (int round = 0; round < rounds; ++round) {
        series[0].runs.push_back(sampler(serialized, 100, seconds, monitor::Timing::system()));
        series[1].runs.push_back(
            sampler(serialized, 100, seconds, monitor::Timing::system(), true));
    }
    report(series, seconds);
    if (argc > 3) {
        const double memorySeconds = std::atof(argv[3]);
        memory(card, serialized, true, memorySeconds);
        memory(card, serialized, false, memorySeconds);
    }
    return 0;
}
