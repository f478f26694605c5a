/*
 * Shows messages as modal boxes and holds back those posted while one is open. postMessage()
 * queues a call; if a ModalScope is alive when it runs, the message moves to waiting(), and the
 * end of the outermost scope posts it again. The depth and the queue are shared without a lock, so
 * this belongs on the GUI thread.
 */
#include "toolkit/message_service.h"

#include "toolkit/text.h"

#include <QMessageBox>
#include <QPointer>

#include <cstdio>
#include <vector>

namespace toolkit {

Message messageFor(const forms::Message& message) {
    return {QString::fromStdU16String(message.text),
            message.title ? QString::fromStdU16String(*message.title)
                          : QString::fromLatin1(kApplicationTitle),
            message.icon == forms::MessageIcon::Information ? MessageIcon::Information
                                                            : MessageIcon::None};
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
    QMessageBox box(toQt(message.icon), message.title, boxText(message.text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    const ModalScope modal;
    box.exec();
}

QString boxText(const QString& text) {
    // A carriage return alone ends a line in these texts.
    QString shown = text;
    // The pair goes first; replacing lone returns first would turn it into two line ends and show
    // a blank line.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Counted after the pairs have shrunk, so 1001 characters with one pair still fit.
    if (shown.size() <= kBoxTextLimit) {
        return shown;
    }
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    shown.truncate(kBoxTextLimit);
    return shown +
           QStringLiteral("...\n\n(Cut short here; the whole text went to standard error.)");
}

namespace {

struct Waiting {
    QPointer<QObject> context;
    // Not guarded as the context is: the service has to outlive the messages waiting for it.
    MessageService* service;
    Message message;
};

// Posted while a box was open, in order. Waiting, not re-posting: a message that posted
// itself again at once would spin the event loop for as long as the box stays open.
std::vector<Waiting>& waiting() {
    static std::vector<Waiting> queue;
    return queue;
}

} // namespace

ModalScope::~ModalScope() {
    if (--depth_ == 0 && !waiting().empty()) {
        std::vector<Waiting> released;
        // Emptied before posting, as messages may come back. With three released, the first opens
        // a box, the other two find it open when their calls run and wait again in order, and its
        // closing releases them.
        released.swap(waiting());
        for (const Waiting& w : released) {
            if (w.context) {
                postMessage(w.context, *w.service, w.message);
            }
        }
    }
}

void postMessage(QObject* context, MessageService& service, const Message& message) {
    // With context as the receiver, Qt drops the queued call if it is destroyed first.
    QMetaObject::invokeMethod(
        context,
        [context, &service, message] {
            if (ModalScope::active()) {
                waiting().push_back({context, &service, message});
            } else {
                service.show(message);
            }
        },
        Qt::QueuedConnection);
}

} // namespace toolkit
