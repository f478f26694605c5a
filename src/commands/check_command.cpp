#include "commands/check_command.h"

#include "card_access/card_access.h"
#include "check/card_check.h"
#include "check/record.h"
#include "check_report/check_report.h"
#include "driver/real_card.h"
#include "simulated_card/simulated_card.h"

#include <QGuiApplication>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

std::atomic<int> interruptedBy{0};

extern "C" void onSignal(int number) {
    interruptedBy = number;
}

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

// Files first, then the table: a report asked for is there when the table is read.
bool writeFiles(const CheckCommand& command, const check::CheckRecord& record, int argc,
                char* argv[]) {
    bool ok = true;
    const auto written = [&ok](bool done, const QString& error) {
        if (!done) {
            std::fprintf(stderr, "korvix-card-tester: %s\n", qPrintable(error));
            ok = false;
        }
    };
    QString error;
    if (!command.json.empty()) {
        written(check_report::writeFile(QString::fromStdString(command.json),
                                        check_report::json(record), &error),
                error);
    }
    if (!command.junit.empty()) {
        written(check_report::writeFile(QString::fromStdString(command.junit),
                                        check_report::junit(record), &error),
                error);
    }
    const QString report = QString::fromStdString(command.report);
    if (report.endsWith(QLatin1String(".html"))) {
        written(check_report::writeFile(report, check_report::html(record), &error), error);
    } else if (report.endsWith(QLatin1String(".pdf"))) {
        // Qt's PDF writer needs its fonts, not a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        written(check_report::writePdf(record, report, &error), error);
    }
    return ok;
}

} // namespace

int runCheckCommand(const CheckCommand& command, std::unique_ptr<driver::RealCard> realCard,
                    int argc, char* argv[]) {
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    const auto began = std::chrono::steady_clock::now();
    check::CheckRecord record;
    record.tester = "korvix-card-tester " KORVIX_VERSION;
    record.started = check::isoTimeNow();
    record.base = command.base;
    record.serial = command.serial;
    record.operatorName = command.operatorName;
    const card::Plug& wiring = command.wiring;
    record.wiring = wiring.names();

    card_access::CardAccess access(command.simulated ? card_access::Card::Simulated
                                                     : card_access::Card::Real,
                                   std::move(realCard), command.base);
    if (simulated::SimulatedCard* simulated = access.simulatedCard()) {
        // The plug is put in as wired; the faults asked for are on the card.
        simulated->setPlug(wiring);
        simulated->setFaults(command.faults);
    }
    const card::Refusal refused =
        access.take("the check never runs on the simulated card unless asked to with --simulated");
    if (!refused) {
        record.driver = access.driverName();
        record.note = access.recordNote();
        check::CardCheck run(
            access.driver(), {command.base, wiring, command.settleMicroseconds},
            [](int us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); });
        while (run.step()) {
            if (const int signal = interruptedBy.load()) {
                run.cancel(signal == SIGINT ? "interrupted (Ctrl+C)" : "stopped (SIGTERM)");
            }
        }
        record.result = run.result();
    } else {
        record.result.reason = refused.reason();
    }
    record.durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - began)
                            .count();

    const bool filed = writeFiles(command, record, argc, argv);
    // With the JSON or the JUnit XML on standard output the table goes to standard error.
    const bool standardOutputTaken = command.json == "-" || command.junit == "-";
    std::fputs(check::resultTable(record).c_str(), standardOutputTaken ? stderr : stdout);
    if (!filed && record.result.verdict != check::Verdict::NotTested) {
        return kExitNotTested; // a result that could not be filed is not a certificate
    }
    return exitCodeOf(record.result.verdict);
}
