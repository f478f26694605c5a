#include "session/tester.h"

#include "card/address.h"
#include "card/encoding.h"
#include "card_access/card_access.h"
#include "check_window/card_check_window.h"
#include "commands/window_start.h"
#include "driver/real_card.h"
#include "main_window/main_form.h"
#include "monitor/presence.h"
#include "monitor_window/input_monitor_window.h"
#include "session/card_check_launcher.h"
#include "session/card_session.h"
#include "session/input_monitor_launcher.h"
#include "shutdown/shutdown.h"
#include "simulated_card/simulated_card.h"
#include "simulated_card_window/simulated_card_panel.h"
#include "toolkit/design.h"
#include "toolkit/first_paint.h"
#include "toolkit/message_service.h"
#include "toolkit/signal_notifier.h"
#include "toolkit/text.h"
#include "toolkit/window_placement.h"
#include "version/version.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

namespace {

constexpr const char* kPractise = "start with --simulated to practise on the simulated card";

// The icon, and the image plugins that decode it, wait for the first window's first paint.
void setIconAfterFirstPaint(QWidget& window) {
    toolkit::FirstPaint::of(window).then(
        [] { QApplication::setWindowIcon(QIcon(QStringLiteral(":/korvix-card-tester-64.png"))); });
}

// The toolkit's own messages never reach the technician's terminal, only the program's
// do ("QStandardPaths: XDG_RUNTIME_DIR not set" and the like are no concern of theirs).
// Where the toolkit cannot go on (no display to connect to), its last word says why,
// which the program says in its own, and it ends by exit(), as the toolkit itself does on
// a lost display, so that a card in use is still left all-input; qFatal would abort,
// saying that reinstalling might help.
std::mutex toolkitWordsLock;
QString toolkitWords; // the platform's first word: "could not connect to display :1"

void toolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const std::lock_guard<std::mutex> hold(toolkitWordsLock);
    if (type != QtFatalMsg) {
        if (toolkitWords.isEmpty() && context.category &&
            QByteArrayView(context.category).startsWith("qt.qpa")) {
            toolkitWords = message;
        }
        return;
    }
    const QString why = (toolkitWords.isEmpty() ? message : toolkitWords).trimmed();
    std::fprintf(stderr,
                 "korvix-card-tester: the windows cannot go on: %s (the windows need a display; "
                 "the headless check and monitor do not)\n",
                 why.toLocal8Bit().constData());
    std::exit(1);
}

// What a window's program returns: the status of the signal that ended it, if one did.
int endedBySignalOr(int status) {
    const int signal = shutdown::requested();
    return signal != 0 ? shutdown::exitStatus(signal) : status;
}

// korvix-card-tester --check: the Card Check alone, on the driver library, or on the
// simulated card with --simulated.
int runCheckWindow(bool simulated, std::unique_ptr<driver::RealCard> realCard) {
    card_access::CardAccess access(
        simulated ? card_access::Card::Simulated : card_access::Card::Real, std::move(realCard));
    CardCheckWindow::Setup setup;
    setup.driver = &access.driver();
    setup.prepare = [&access] { return access.take(kPractise); };
    setup.driverName = [&access] { return access.driverName(); };
    setup.recordNote = [&access] { return access.recordNote(); };
    if (simulated::SimulatedCard* simulatedCard = access.simulatedCard()) {
        setup.plugIn = [simulatedCard](const card::Plug& plug) { simulatedCard->setPlug(plug); };
    }
    CardCheckWindow window(std::move(setup));
    // Qt's xcb plugin ends the program with exit() when the X connection is lost.
    const shutdown::ExitGuard leaveSafe([&window, &access] {
        if (window.running()) {
            access.leaveAllInputs(window.record().base);
        }
    });
    toolkit::placeNewWindow(window); // alone: centred
    window.show();
    setIconAfterFirstPaint(window);
    return endedBySignalOr(QApplication::exec());
}

// korvix-card-tester --monitor: the Input Monitor alone. Every port is made an input at
// Start: alone, it never drives a line.
int runMonitorWindow(bool simulated, std::unique_ptr<driver::RealCard> realCard) {
    card_access::CardAccess access(
        simulated ? card_access::Card::Simulated : card_access::Card::Real, std::move(realCard));
    card::PortDriver& serialized = access.driver();
    std::unique_ptr<SimulatedCardPanel> panel;
    InputMonitorWindow::Setup setup;
    setup.driver = &serialized;
    setup.prepare = [&]() -> card::Refusal {
        if (card::Refusal refused = access.take(kPractise)) {
            return refused;
        }
        if (serialized.Out8255(card::portMap(card::kFirstBase).control, card::kAllInputsControl) <
            0) {
            return card::Refusal::because("the ports could not be made inputs: " +
                                          serialized.lastFailure());
        }
        return monitor::checkPresence(serialized, card::kFirstBase, card::kAllLines);
    };
    InputMonitorWindow window(std::move(setup));
    // Qt's xcb plugin ends the program with exit() when the X connection is lost.
    const shutdown::ExitGuard leaveSafe([&window, &access] {
        if (window.sampling()) {
            access.leaveAllInputs(card::kFirstBase);
        }
    });
    toolkit::placeNewWindow(window); // alone: centred
    window.show();
    setIconAfterFirstPaint(window);
    if (simulated::SimulatedCard* simulatedCard = access.simulatedCard()) {
        // Its signals to practise on: the square wave and the bouncing switch.
        panel = std::make_unique<SimulatedCardPanel>(*simulatedCard);
        panel->placeBeside(window);
        panel->show();
    }
    return endedBySignalOr(QApplication::exec());
}

} // namespace

int runWindows(WindowStart& start) {
    // From the program's name alone: nothing on the command line is a Qt option.
    static int argc = 1;
    static char name[] = "korvix-card-tester";
    static char* argv[] = {name, nullptr};
    qInstallMessageHandler(toolkitMessage);
    QApplication app(argc, argv);
    // An untitled message box shows the program's name.
    QApplication::setApplicationName(QString::fromLatin1(toolkit::kApplicationTitle));
    QApplication::setApplicationVersion(QString::fromLatin1(version::kNumber));
    // An ending signal closes every window by its own path and ends the event loop; set once
    // the main window exists, so that its card is left all-input too.
    std::function<void()> afterSignalClose;
    toolkit::SignalNotifier endOnSignal([&afterSignalClose] {
        if (afterSignalClose) {
            afterSignalClose();
        }
    });

    const WindowCommand& line = start.command;
    std::unique_ptr<driver::RealCard> realCard = std::move(start.realCard);
    if (line.window == WindowCommand::Window::Check) {
        return runCheckWindow(line.simulated, std::move(realCard));
    }
    if (line.window == WindowCommand::Window::Monitor) {
        return runMonitorWindow(line.simulated, std::move(realCard));
    }

    toolkit::QtMessageService messages;
    CardSession session(messages, std::move(realCard),
                        line.simulated ? CardSession::CardChoice::SimulatedOnly
                                       : CardSession::CardChoice::LibraryOrSimulated);
    if (start.grantAtStart && !line.simulated) {
        session.portGrantTakenAtStart();
    }
    MainForm form(session.driver(), messages);
    toolkit::centerOnScreen(form);
    form.show();
    session.attach(form);
    setIconAfterFirstPaint(form);
    new CardCheckLauncher(session, form); // children of the form
    new InputMonitorLauncher(session, form);
    if (start.afterShow) {
        start.afterShow(form);
    }
    // Closed by the user the main window writes nothing, as designed; ended by a signal,
    // once every window has closed, the card it drove is left all-input.
    afterSignalClose = [&session, &form] { session.leaveAllInputs(form.fields().BaseAddress); };
    return endedBySignalOr(QApplication::exec());
}
