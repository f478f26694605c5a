#include "commands/check_command.h"

#include "card_access/card_access.h"
#include "check/card_check.h"
#include "check/record.h"
#include "check/settle.h"
#include "check_report/check_report.h"
#include "check_report/filing.h"
#include "driver/real_card.h"
#include "files/output.h"
#include "shutdown/shutdown.h"
#include "simulated_card/simulated_card.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

int exitCodeOf(check::Verdict verdict) {
    switch (verdict) {
    case check::Verdict::Pass:
        return kExitPassed;
    case check::Verdict::Fail:
        return kExitFailed;
    case check::Verdict::NotTested:
        break;
    }
    return kExitNotTested;
}

// A file asked for, by which option, and what writes it.
struct Filing {
    files::Output output;
    card::OrRefused<std::string> (*write)(const check::CheckRecord& record);
    const char* option;
};

card::OrRefused<std::string> jsonFile(const check::CheckRecord& record) {
    return check_report::json(record);
}
card::OrRefused<std::string> junitFile(const check::CheckRecord& record) {
    return check_report::junit(record);
}

// Every file asked for, opened before the card is touched: a check whose record could not
// be filed is no certificate, so one that cannot be written stops it before it starts.
card::OrRefused<std::vector<Filing>> openFiles(const CheckCommand& command) {
    std::vector<Filing> filings;
    const auto add = [&](const char* option, const std::string& path,
                         card::OrRefused<std::string> (*write)(const check::CheckRecord&)) {
        card::OrRefused<files::Output> output = files::Output::open(path);
        if (!output) {
            return output.refusal();
        }
        filings.push_back({std::move(*output), write, option});
        return card::Refusal();
    };
    if (!command.json.empty()) {
        if (card::Refusal refused = add("--json", command.json, &jsonFile)) {
            return refused;
        }
    }
    if (!command.junit.empty()) {
        if (card::Refusal refused = add("--junit", command.junit, &junitFile)) {
            return refused;
        }
    }
    if (!command.report.empty()) {
        const check_report::Format* format = check_report::reportFormatFor(command.report);
        if (!format) {
            return card::Refusal::because("a report is a " + check_report::reportEndings() +
                                          " file: " + command.report);
        }
        if (card::Refusal refused = add("--report", command.report, format->write)) {
            return refused;
        }
    }
    return filings;
}

// Two files asked for that are one file where they land, though their names differ (the
// command line has refused names that are the same as spelled): the later one put in
// place would replace the other.
card::Refusal oneFileTwice(const std::vector<Filing>& filings) {
    for (std::size_t i = 0; i < filings.size(); ++i) {
        for (std::size_t j = i + 1; j < filings.size(); ++j) {
            const std::string& path = filings[j].output.path();
            if (filings[i].output.sameFileAs(path)) {
                return card::Refusal::because(
                    std::string(filings[i].option) + " " + filings[i].output.path() + " and " +
                    filings[j].option + " " + path +
                    " name the same file: the file system there takes the two names for one");
            }
        }
    }
    return {};
}

// Every file written whole, then each put in place, or refused with why. Each is written
// out before any is put in place, so a disk too full for one leaves none of them, nor the
// JSON or JUnit XML on standard output: a set with a passing JSON and no report is no
// certificate, and a dashboard counting JSON files would take it for one.
card::Refusal fileRecord(std::vector<Filing>& filings, const check::CheckRecord& record) {
    std::vector<std::string> contents;
    for (Filing& filing : filings) {
        card::OrRefused<std::string> bytes = filing.write(record);
        if (!bytes) {
            return card::Refusal::because("cannot write " + filing.output.path() + ": " +
                                          bytes.refusal().reason());
        }
        contents.push_back(std::move(*bytes));
    }
    for (std::size_t i = 0; i < filings.size(); ++i) {
        if (filings[i].output.path() != "-") {
            if (card::Refusal refused = filings[i].output.write(contents[i])) {
                return refused;
            }
        }
    }
    for (std::size_t i = 0; i < filings.size(); ++i) {
        files::Output& output = filings[i].output;
        if (output.path() == "-") {
            if (card::Refusal refused = output.write(contents[i])) {
                return refused;
            }
        }
        if (card::Refusal refused = output.commit()) {
            return refused;
        }
    }
    return {};
}

void say(const card::Refusal& refused) {
    std::fprintf(stderr, "korvix-card-tester: %s\n", refused.reason().c_str());
}

} // namespace

int runCheckCommand(const CheckCommand& command, std::unique_ptr<driver::RealCard> realCard) {
    shutdown::install(); // every ending signal ends the run by its own path; once is enough
    card::OrRefused<std::vector<Filing>> filings = openFiles(command);
    if (!filings) {
        say(filings.refusal());
        return kExitNotWritten;
    }
    if (const card::Refusal twice = oneFileTwice(*filings)) {
        say(twice);
        return kExitUsage;
    }
    if (!command.reportDir.empty()) {
        // The folder every run is filed in must take a file before the card is touched.
        if (const card::Refusal refused = check_report::folderTakesFiles(command.reportDir)) {
            say(card::Refusal::because("--report-dir " + command.reportDir + ": " +
                                       refused.reason()));
            return kExitNotWritten;
        }
    }
    const auto began = std::chrono::steady_clock::now();
    const std::optional<card::Plug>& wiring = command.wiring;
    check::CheckRecord record =
        check::beginRecord({command.base, wiring ? wiring->names() : std::vector<std::string>{},
                            command.serial, command.operatorName});

    card_access::CardAccess access(command.simulated ? card_access::Card::Simulated
                                                     : card_access::Card::Real,
                                   std::move(realCard), command.base);
    if (simulated::SimulatedCard* simulated = access.simulatedCard()) {
        // The plug is put in as wired, or as --fitted says; the faults asked for are on
        // the card.
        simulated->setPlug(command.fittedPlug());
        simulated->setFaults(command.faults);
    }
    const card::Refusal refused =
        access.take("the check never runs on the simulated card unless asked to with --simulated");
    if (!refused) {
        record.driver = access.driverName();
        record.note = access.recordNote();
        check::CardCheck run(access.driver(),
                             {command.base, wiring, command.settleMicroseconds, command.repeat},
                             check::settleFor);
        while (run.step()) {
            // Any ending signal: the run winds up as its own (every port an input), not tested.
            if (const int signal = shutdown::requested()) {
                run.cancel(signal == SIGINT ? "interrupted (Ctrl+C)"
                                            : "stopped (" + shutdown::signalName(signal) + ")");
            }
        }
        check::finishRecord(record, run.result(), std::chrono::steady_clock::now() - began);
    } else {
        check::finishRecord(record,
                            check::CardCheck::neverRan(
                                {command.base, wiring, command.settleMicroseconds, command.repeat},
                                refused.reason()),
                            std::chrono::steady_clock::now() - began);
    }

    // Files first, then the table: a report asked for is there when the table is read.
    card::Refusal unfiled = fileRecord(*filings, record);
    if (!unfiled && !command.reportDir.empty()) {
        const card::OrRefused<std::string> filed =
            check_report::fileInFolder(command.reportDir, record);
        unfiled = filed ? card::Refusal() : filed.refusal();
    }
    if (unfiled) {
        say(unfiled);
    }
    // With the JSON or the JUnit XML on standard output the table goes to standard error.
    const bool standardOutputTaken = command.json == "-" || command.junit == "-";
    const card::Refusal unprinted = files::print(check::resultTable(record), standardOutputTaken);
    if (unprinted) {
        say(unprinted);
    }
    if (unfiled || unprinted) {
        return kExitNotWritten; // a result that could not be filed is not a certificate
    }
    return exitCodeOf(record.result.verdict);
}
