#include "commands/monitor_command.h"

#include "card/address.h"
#include "card/encoding.h"
#include "card/lines.h"
#include "card_access/card_access.h"
#include "driver/real_card.h"
#include "files/output.h"
#include "monitor/presence.h"
#include "monitor/sampler.h"
#include "monitor/stream_file.h"
#include "monitor/trigger.h"
#include "monitor/writers.h"
#include "shutdown/shutdown.h"
#include "simulated_card/simulated_card.h"
#include "timestamp/timestamp.h"
#include "version/version.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

namespace {

void say(const std::string& text) {
    std::fprintf(stderr, "korvix-card-tester: %s\n", text.c_str());
}

int cannotReach(const std::string& why) {
    say("the card could not be reached: " + why);
    return kExitUnreachable;
}

std::uint32_t sampledLines(const std::array<bool, 3>& ports) {
    std::uint32_t lines = 0;
    for (const card::Port port : card::kPorts) {
        lines |= ports[std::size_t(port)] ? card::portLines(port) : 0u;
    }
    return lines;
}

// The run's outputs: the edges on standard output, and the files asked for, each sent
// what its writer wrote.
class Outputs {
public:
    monitor::EdgePrinter printer;
    std::optional<monitor::VcdWriter> vcd;
    std::optional<monitor::CsvWriter> csv;
    monitor::StreamFile vcdFile;
    monitor::StreamFile csvFile;

    // Opens every file asked for: one that cannot be written is refused before the card is
    // touched, and nothing at its path changes yet.
    card::Refusal open(const MonitorCommand& command) {
        for (const auto& [path, file] :
             {std::pair{&command.vcd, &vcdFile}, {&command.csv, &csvFile}}) {
            if (!path->empty()) {
                if (card::Refusal refused = file->open(*path)) {
                    return refused;
                }
            }
        }
        return {};
    }

    // Begins the files, which then take their names' places, just before sampling starts.
    card::Refusal begin(const MonitorCommand& command) {
        const std::uint32_t sampled = sampledLines(command.sampledPorts);
        if (!command.vcd.empty()) {
            vcd.emplace(timestamp::isoNow(), version::kProgramAndNumber, sampled);
            if (card::Refusal refused = vcdFile.begin(vcd->take())) {
                return refused;
            }
        }
        if (!command.csv.empty()) {
            csv.emplace();
            if (card::Refusal refused = csvFile.begin(csv->take())) {
                return refused;
            }
        }
        all.add(printer);
        if (vcd) {
            all.add(*vcd);
        }
        if (csv) {
            all.add(*csv);
        }
        return {};
    }
    monitor::Sink& sink() { return all; }

    // Sends what was written since the last call; flushes the files too when asked (at
    // least once a second, and at the end). Refused at the first failure; once standard
    // output has failed, the files are still sent.
    card::Refusal send(bool flushFiles) {
        card::Refusal refused;
        if (vcd) {
            if (flushFiles) {
                vcd->markTime();
            }
            refused = vcdFile.write(vcd->take());
        }
        if (csv && !refused) {
            refused = csvFile.write(csv->take());
        }
        for (monitor::StreamFile* file : {&vcdFile, &csvFile}) {
            if (flushFiles && file->isOpen() && !refused) {
                refused = file->flush();
            }
        }
        if (const std::string text = printer.take(); !text.empty() && !printFailed && !refused) {
            if (card::Refusal unprinted = files::print(text)) {
                readerGone = errno == EPIPE;
                printFailed = true;
                refused = unprinted;
            }
        }
        return refused;
    }

    // Ends the files: the dump closes with a time after the last sample.
    card::Refusal close(int periodUs) {
        if (vcd) {
            vcd->finish(vcd->knownUs() + periodUs);
        }
        card::Refusal refused = send(true);
        for (monitor::StreamFile* file : {&vcdFile, &csvFile}) {
            if (card::Refusal closing = file->close(); closing && !refused) {
                refused = closing;
            }
        }
        return refused;
    }

    bool readerGone = false; // standard output's reader went away
    bool printFailed = false;

private:
    monitor::Fanout all;
};

} // namespace

int runMonitorCommand(const MonitorCommand& command, std::unique_ptr<driver::RealCard> realCard) {
    // Every ending signal ends the run instead, with the files complete; a second ends the
    // program at once. A closed pipe on standard output ends it as SIGPIPE would.
    shutdown::install();
    Outputs outputs;
    if (const card::Refusal refused = outputs.open(command)) {
        say(refused.reason());
        return kExitNotWritten;
    }
    // Names the command line took for two files that are one where they land (on FAT,
    // M.vcd and m.vcd): the later one put in place would replace the other.
    if (!command.csv.empty() && outputs.vcdFile.sameFileAs(command.csv)) {
        say("--vcd " + command.vcd + " and --csv " + command.csv +
            " name the same file: the file system there takes the two names for one");
        return kExitUsage;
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
    // Every port an input: the monitor drives no line.
    if (serialized.Out8255(card::portMap(command.base).control, card::kAllInputsControl) < 0) {
        return cannotReach("programming the ports as inputs failed: " + serialized.lastFailure());
    }
    const std::uint32_t sampled = sampledLines(command.sampledPorts);
    if (const card::Refusal absent = monitor::checkPresence(serialized, command.base, sampled)) {
        return cannotReach(absent.reason());
    }
    if (const card::Refusal refused = outputs.begin(command)) {
        say(refused.reason());
        return kExitNotWritten;
    }
    const auto durationUs = std::int64_t(command.durationSeconds * 1e6 + 0.5);
    std::optional<monitor::Capture> capture;
    if (command.trigger) {
        capture.emplace(outputs.sink(), monitor::Capture::Options{*command.trigger, command.preUs,
                                                                  durationUs, command.single});
    }
    monitor::Sink& sink = capture ? static_cast<monitor::Sink&>(*capture) : outputs.sink();

    // Taken every 20 ms: 8192 records hold 0.8 s of a change at every beat of 100 us.
    monitor::Sampler sampler(serialized, monitor::Timing::system(), 8192);
    if (const card::Refusal refused =
            sampler.start({command.base, command.periodUs, command.sampledPorts,
                           command.trigger ? 0 : durationUs, command.realtime})) {
        return cannotReach(refused.reason());
    }
    if (const std::optional<std::string> refused = sampler.realtimeRefused()) {
        say(*refused + "; sampling goes on at the normal priority");
    }

    card::Refusal notWritten;
    auto flushed = std::chrono::steady_clock::now();
    while (shutdown::requested() == 0 && sampler.running() &&
           !(capture && capture->state() == monitor::Capture::State::Done)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sampler.drain(sink);
        const auto now = std::chrono::steady_clock::now();
        const bool flush = now - flushed >= std::chrono::seconds(1);
        if (flush) {
            flushed = now;
        }
        if ((notWritten = outputs.send(flush))) {
            break;
        }
    }
    sampler.finish(sink);
    if (const card::Refusal closing = outputs.close(command.periodUs); closing && !notWritten) {
        notWritten = closing;
    }

    const monitor::SamplerTotals totals = sampler.totals();
    std::string summary =
        std::to_string(totals.samples) + " samples every " + std::to_string(command.periodUs) +
        " us, " + std::to_string(outputs.printer.edges()) + " edges, " +
        std::to_string(outputs.printer.gaps()) + " gaps (" + std::to_string(totals.lost) +
        " samples lost), " + std::to_string(totals.overruns) + " overruns";
    if (capture) {
        summary += capture->triggeredUs()
                       ? "; triggered at " + monitor::secondsText(*capture->triggeredUs()) + " s"
                       : "; the trigger never came";
    }
    std::fprintf(stderr, "%s\n", summary.c_str());

    if (const std::optional<std::string> failure = sampler.failure()) {
        return cannotReach(*failure);
    }
#ifdef SIGPIPE
    if (outputs.readerGone) {
        return 128 + SIGPIPE; // the reader went away: ended as that signal would end it
    }
#endif
    if (notWritten) {
        say(notWritten.reason());
        return kExitNotWritten;
    }
    const int signal = shutdown::requested();
    return signal == 0 || signal == SIGINT || signal == SIGTERM ? kExitDone : 128 + signal;
}
