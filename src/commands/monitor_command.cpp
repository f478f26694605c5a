#include "commands/monitor_command.h"

#include "card/address.h"
#include "card/encoding.h"
#include "card_access/card_access.h"
#include "check/record.h"
#include "driver/real_card.h"
#include "monitor/recording.h"
#include "monitor/sampler.h"
#include "simulated_card/simulated_card.h"
#include "toolkit/write_file.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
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

bool writeText(const std::string& path, const std::string& text) {
    QString error;
    if (!toolkit::writeFile(QString::fromStdString(path), QByteArray::fromStdString(text),
                            &error)) {
        std::fprintf(stderr, "korvix-card-tester: %s\n", qPrintable(error));
        return false;
    }
    return true;
}

void printEdges(const std::vector<monitor::Edge>& edges) {
    for (const monitor::Edge& e : edges) {
        std::printf("%s\n", monitor::edgeLine(e).c_str());
    }
    std::fflush(stdout);
}

} // namespace

int runMonitorCommand(const MonitorCommand& command, std::unique_ptr<driver::RealCard> realCard) {
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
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
    sampler.start({command.base, command.periodUs, command.inputs});
    if (!sampler.running()) {
        return cannotReach(sampler.failure());
    }
    const auto began = std::chrono::steady_clock::now();
    const auto until = began + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(command.durationSeconds));
    while (stopSignal == 0 && sampler.running() &&
           (command.durationSeconds <= 0 || std::chrono::steady_clock::now() < until)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        printEdges(recording.takeNew());
    }
    sampler.stop();
    printEdges(recording.takeNew());
    const monitor::Recording::Snapshot snapshot = recording.snapshot();
    bool ok = true;
    if (!command.vcd.empty()) {
        ok = writeText(command.vcd, monitor::vcd(snapshot, check::isoTimeNow(),
                                                 "korvix-card-tester " KORVIX_VERSION)) &&
             ok;
    }
    if (!command.csv.empty()) {
        ok = writeText(command.csv, monitor::csv(snapshot)) && ok;
    }
    std::fprintf(stderr, "%llu samples every %d us, %zu edges, %llu overruns\n",
                 static_cast<unsigned long long>(snapshot.samples), command.periodUs,
                 snapshot.edges.size(), static_cast<unsigned long long>(snapshot.overruns));
    if (const std::string failure = sampler.failure(); !failure.empty()) {
        return cannotReach(failure);
    }
    return ok ? kExitDone : kExitNotWritten;
}
