/*
 * Builds a titled message from a text and shows it in a modal box. show() blocks until the box is
 * closed, while postMessage() returns at once and leaves the showing to the event loop of the
 * context's thread.
 */
#include "platform/toolkit/message_service.h"

#include "platform/toolkit/design.h"

#include <QMessageBox>

namespace toolkit {

Message mainWindowMessage(const QString& text) {
    return {text, QStringLiteral("Error !@#$%"), MessageIcon::Information};
}

Message dialogMessage(const QString& text) {
    return {text, QString::fromLatin1(kApplicationTitle), MessageIcon::None};
}

Message cardNotice(const QString& text) {
    return {text, QString::fromLatin1(kApplicationTitle), MessageIcon::Warning};
}

void QtMessageService::show(const Message& message) {
    static constexpr auto toQt = [](MessageIcon icon) {
        switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::None:
            break;
        }
        return QMessageBox::NoIcon;
    };
    // A carriage return alone ends a line in these texts.
    QString shown = message.text;
    // Pairs go first: the other way round, "a\r\nb" would become "a\n\nb" and gain an empty line.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));

    QMessageBox box(toQt(message.icon), message.title, shown, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    const ModalScope modal;
    box.exec();
}

void postMessage(QObject* context, MessageService& service, const Message& message) {
    QMetaObject::invokeMethod(
        context,
        [context, &service, message] {
            // While a modal scope is active the message queues itself again, so boxes follow one
            // another instead of stacking. The service is held by reference and must outlive the
            // wait.
            if (ModalScope::active()) {
                postMessage(context, service, message);
            } else {
                service.show(message);
            }
        },
        Qt::QueuedConnection);
}

} // namespace toolkit
