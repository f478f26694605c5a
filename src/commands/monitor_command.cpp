#include "commands/monitor_command.h"

#include "card/address.h"
#include "card/encoding.h"
#include "card_access/card_access.h"
#include "driver/real_card.h"
#include "files/output.h"
#include "monitor/recording.h"
#include "monitor/sampler.h"
#include "simulated_card/simulated_card.h"
#include "timestamp/timestamp.h"
#include "version/version.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>

namespace {

std::atomic<int> stopSignal{0};

extern "C" void onStopSignal(int number) {
    stopSignal = number;
}

int cannotReach(const std::string& why) {
    std::fprintf(stderr, "korvix-card-tester: the card could not be reached: %s\n", why.c_str());
    return kExitUnreachable;
}

void say(const card::Refusal& refused) {
    std::fprintf(stderr, "korvix-card-tester: %s\n", refused.reason().c_str());
}

// The edges' lines on standard output, checked: refused when they could not be written.
card::Refusal printEdges(const std::vector<monitor::Edge>& edges) {
    std::string lines;
    for (const monitor::Edge& e : edges) {
        lines += monitor::edgeLine(e) + "\n";
    }
    return lines.empty() ? card::Refusal() : files::print(lines);
}

// The file asked for, or none: opened before sampling starts, so that one that cannot be
// written is said before anything is recorded.
card::OrRefused<std::optional<files::Output>> openOutput(const std::string& path) {
    if (path.empty()) {
        return std::optional<files::Output>();
    }
    card::OrRefused<files::Output> output = files::Output::open(path);
    if (!output) {
        return output.refusal();
    }
    return std::optional<files::Output>(std::move(*output));
}

card::Refusal writeWhole(std::optional<files::Output>& output, const std::string& text) {
    if (!output) {
        return {};
    }
    if (card::Refusal refused = output->write(text)) {
        return refused;
    }
    return output->commit();
}

} // namespace

int runMonitorCommand(const MonitorCommand& command, std::unique_ptr<driver::RealCard> realCard) {
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    card::OrRefused<std::optional<files::Output>> vcdFile = openOutput(command.vcd);
    if (!vcdFile) {
        say(vcdFile.refusal());
        return kExitNotWritten;
    }
    card::OrRefused<std::optional<files::Output>> csvFile = openOutput(command.csv);
    if (!csvFile) {
        say(csvFile.refusal());
        return kExitNotWritten;
    }
    card_access::CardAccess access(command.simulated ? card_access::Card::Simulated
                                                     : card_access::Card::Real,
                                   std::move(realCard), command.base);
    if (simulated::SimulatedCard* simulated = access.simulatedCard()) {
        simulated->setSquareWave(command.squareLine, command.squarePeriodUs);
    }
    if (const card::Refusal refused = access.take("--simulated watches the simulated card")) {
        return cannotReach(refused.reason());
    }
    card::PortDriver& serialized = access.driver();
    // Every port an input: the monitor never drives a line.
    if (serialized.Out8255(card::portMap(command.base).control, card::kAllInputsControl) < 0) {
        return cannotReach("programming the ports as inputs failed: " + serialized.lastFailure());
    }

    monitor::Recording recording;
    monitor::Sampler sampler(serialized, recording);
    sampler.start({command.base, command.periodUs, command.ports});
    if (!sampler.running()) {
        return cannotReach(sampler.failure());
    }
    const auto began = std::chrono::steady_clock::now();
    const auto until = began + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(command.durationSeconds));
    card::Refusal unprinted;
    while (stopSignal == 0 && sampler.running() && !unprinted &&
           (command.durationSeconds <= 0 || std::chrono::steady_clock::now() < until)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        unprinted = printEdges(recording.takeNew());
    }
    sampler.stop();
    if (!unprinted) {
        unprinted = printEdges(recording.takeNew());
    }
    if (unprinted) {
        say(unprinted);
    }
    const monitor::Recording::Snapshot snapshot = recording.snapshot();
    bool ok = !unprinted;
    if (card::Refusal refused = writeWhole(
            *vcdFile, monitor::vcd(snapshot, timestamp::isoNow(), version::kProgramAndNumber))) {
        say(refused);
        ok = false;
    }
    if (card::Refusal refused = writeWhole(*csvFile, monitor::csv(snapshot))) {
        say(refused);
        ok = false;
    }
    std::fprintf(stderr, "%llu samples every %d us, %zu edges, %llu overruns\n",
                 static_cast<unsigned long long>(snapshot.samples), command.periodUs,
                 snapshot.edges.size(), static_cast<unsigned long long>(snapshot.overruns));
    if (const std::string failure = sampler.failure(); !failure.empty()) {
        return cannotReach(failure);
    }
    return ok ? kExitDone : kExitNotWritten;
}
