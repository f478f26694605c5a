#include "app/card_session.h"
#include "main_window/main_form.h"
#include "platform/toolkit/design.h"
#include "platform/toolkit/message_service.h"

#include "platform/privilege.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    platform::lowerPrivilegeAtStart();
    QApplication app(argc, argv);
    // An untitled message box shows the program's name.
    QApplication::setApplicationName(QString::fromLatin1(toolkit::kApplicationTitle));
    QApplication::setApplicationVersion(QStringLiteral(KORVIX_VERSION));

    toolkit::QtMessageService messages;
    CardSession session(messages);
    MainForm form(session.driver(), messages);
    session.attach(form);
    toolkit::centerOnScreen(form);
    form.show();
    return QApplication::exec();
}
