#pragma once

#include "forms/views.h"

#include <QString>

class QObject;

namespace toolkit {

enum class MessageIcon { None, Information, Warning };

// One modal box with an OK button.
struct Message {
    QString text;
    QString title;
    MessageIcon icon = MessageIcon::None;
    bool operator==(const Message&) const = default;
};

// A designed window's box: one given no title of its own shows the application's.
Message messageFor(const forms::Message& message);
// The program's own notices about the card and its driver.
Message cardNotice(const QString& text);

// Every modal box goes through here, so tests can see what a user would be told.
class MessageService {
public:
    MessageService() = default;
    virtual ~MessageService() = default;
    MessageService(const MessageService&) = delete;
    MessageService& operator=(const MessageService&) = delete;

    // Returns once the user has dismissed the box.
    virtual void show(const Message& message) = 0;
};

class QtMessageService final : public MessageService {
public:
    void show(const Message& message) override;
};

// The text a box shows: carriage returns as line ends, and at most kBoxTextLimit
// characters, so a driver's runaway message cannot make a box larger than the screen.
// A text cut short goes whole to standard error.
inline constexpr qsizetype kBoxTextLimit = 1000;
QString boxText(const QString& text);

// Held while a modal box runs its own event loop. Timer ticks falling inside it are
// skipped, so no handler ever runs inside another one; messages posted meanwhile wait
// until the last box has closed.
class ModalScope {
public:
    ModalScope() { ++depth_; }
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

    static bool active() { return depth_ > 0; }

private:
    static inline int depth_ = 0;
};

// Shows the message once the handler that is running has finished, and never inside
// another box: while one is open it waits, in order, and is shown once after the last
// box closes. Dropped if context is destroyed first.
void postMessage(QObject* context, MessageService& service, const Message& message);

} // namespace toolkit
