#include "session/tester.h"

#include "card/address.h"
#include "card/encoding.h"
#include "card_access/card_access.h"
#include "check_window/card_check_window.h"
#include "commands/check_command.h"
#include "commands/command_line.h"
#include "commands/monitor_command.h"
#include "driver/real_card.h"
#include "main_window/main_form.h"
#include "monitor_window/input_monitor_window.h"
#include "session/card_check_launcher.h"
#include "session/card_session.h"
#include "session/input_monitor_launcher.h"
#include "simulated_card/simulated_card.h"
#include "simulated_card_window/simulated_card_panel.h"
#include "toolkit/design.h"
#include "toolkit/first_paint.h"
#include "toolkit/message_service.h"
#include "toolkit/text.h"
#include "toolkit/window_placement.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <memory>
#include <utility>

namespace {

constexpr const char* kPractise = "start with --simulated to practise on the simulated card";

// The icon, and the image plugins that decode it, wait for the first window's first paint.
void setIconAfterFirstPaint(QWidget& window) {
    toolkit::FirstPaint::of(window).then(
        [] { QApplication::setWindowIcon(QIcon(QStringLiteral(":/korvix-card-tester-64.png"))); });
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
    toolkit::placeNewWindow(window); // alone: centred
    window.show();
    setIconAfterFirstPaint(window);
    return QApplication::exec();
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
        return {};
    };
    InputMonitorWindow window(std::move(setup));
    toolkit::placeNewWindow(window); // alone: centred
    window.show();
    setIconAfterFirstPaint(window);
    if (simulated::SimulatedCard* simulatedCard = access.simulatedCard()) {
        // Its signals to practise on: the square wave and the bouncing switch.
        panel = std::make_unique<SimulatedCardPanel>(*simulatedCard);
        panel->placeBeside(window);
        panel->show();
    }
    return QApplication::exec();
}

} // namespace

int runTester(int argc, char* argv[], driver::ProgramStart start,
              const std::function<void(QWidget&)>& afterShow) {
    // Read once the capabilities are gone, and before the toolkit starts, so --help and
    // --version need no display. With the port capability the card was taken at start
    // (the lock, then the library); without it, at the first card access.
    const CommandLine line = parseCommandLine({argv + 1, argv + argc});
    std::unique_ptr<driver::RealCard> realCard = std::move(start.card);
    if (!line.wantsRealCard()) {
        realCard->release(); // taken at start for a command line that turned out not to want it
    }
    const bool simulatedOnly = line.action == CommandLine::Action::Run && line.windows.simulated;
    switch (line.action) {
    case CommandLine::Action::Help:
        std::fputs(helpText("korvix-card-tester", line.help).c_str(), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::puts("korvix-card-tester " KORVIX_VERSION);
        return 0;
    case CommandLine::Action::Error:
        std::fprintf(stderr, "korvix-card-tester: %s\nTry 'korvix-card-tester --help'.\n",
                     line.error.c_str());
        return 2;
    case CommandLine::Action::Check:
        return runCheckCommand(line.check, std::move(realCard));
    case CommandLine::Action::Monitor:
        return runMonitorCommand(line.monitor, std::move(realCard));
    case CommandLine::Action::Run:
        break;
    }

    QApplication app(argc, argv);
    // An untitled message box shows the program's name.
    QApplication::setApplicationName(QString::fromLatin1(toolkit::kApplicationTitle));
    QApplication::setApplicationVersion(QStringLiteral(KORVIX_VERSION));

    if (line.windows.window == WindowCommand::Window::Check) {
        return runCheckWindow(line.windows.simulated, std::move(realCard));
    }
    if (line.windows.window == WindowCommand::Window::Monitor) {
        return runMonitorWindow(line.windows.simulated, std::move(realCard));
    }

    toolkit::QtMessageService messages;
    CardSession session(messages, std::move(realCard),
                        simulatedOnly ? CardSession::CardChoice::SimulatedOnly
                                      : CardSession::CardChoice::LibraryOrSimulated);
    if (start.grantAtStart && !simulatedOnly) {
        session.portGrantTakenAtStart();
    }
    MainForm form(session.driver(), messages);
    toolkit::centerOnScreen(form);
    form.show();
    session.attach(form);
    setIconAfterFirstPaint(form);
    new CardCheckLauncher(session, form); // children of the form
    new InputMonitorLauncher(session, form);
    if (afterShow) {
        afterShow(form);
    }
    return QApplication::exec();
}
