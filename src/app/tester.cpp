#include "app/tester.h"

#include "app/card_session.h"
#include "app/command_line.h"
#include "main_window/main_form.h"
#include "platform/library_driver.h"
#include "platform/privilege.h"
#include "platform/toolkit/design.h"
#include "platform/toolkit/message_service.h"
#include "platform/toolkit/text.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <memory>
#include <utility>

int runTester(int argc, char* argv[], const std::function<void(QWidget&)>& afterShow) {
    // Read before the toolkit starts, so --help and --version need no display.
    const CommandLine line = parseCommandLine({argv + 1, argv + argc});
    // With the port capability the library is loaded now, before any thread or plugin
    // exists, and the capability is gone before the toolkit starts; without it the
    // library is loaded at the first card access.
    auto library = std::make_unique<platform::LibraryDriver>(platform::kDriverLibraryName);
    const bool simulatedOnly = line.action == CommandLine::Action::Run && line.simulated;
    const bool grantAtStart = platform::startUnprivileged([&] {
        if (line.action == CommandLine::Action::Run && !simulatedOnly) {
            library->load();
        }
    });
    switch (line.action) {
    case CommandLine::Action::Help:
        std::fputs(usageText("korvix-card-tester").c_str(), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::puts("korvix-card-tester " KORVIX_VERSION);
        return 0;
    case CommandLine::Action::Error:
        std::fprintf(stderr, "korvix-card-tester: %s\nTry 'korvix-card-tester --help'.\n",
                     line.error.c_str());
        return 2;
    case CommandLine::Action::Run:
        break;
    }

    QApplication app(argc, argv);
    // An untitled message box shows the program's name.
    QApplication::setApplicationName(QString::fromLatin1(toolkit::kApplicationTitle));
    QApplication::setApplicationVersion(QStringLiteral(KORVIX_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/korvix-card-tester-64.png")));

    toolkit::QtMessageService messages;
    CardSession session(messages, std::move(library),
                        simulatedOnly ? CardSession::CardChoice::SimulatedOnly
                                      : CardSession::CardChoice::LibraryOrSimulated);
    if (grantAtStart && !simulatedOnly) {
        session.portGrantTakenAtStart();
    }
    MainForm form(session.driver(), messages);
    toolkit::centerOnScreen(form);
    form.show();
    session.attach(form);
    if (afterShow) {
        afterShow(form);
    }
    return QApplication::exec();
}
