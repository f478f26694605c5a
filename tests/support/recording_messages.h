#pragma once

#include "toolkit/message_service.h"

#include <QList>

#include <functional>

namespace testing_support {

// Stands in for the user at a message box: records it and presses OK at once.
class RecordingMessages final : public toolkit::MessageService {
public:
    void show(const toolkit::Message& message) override {
        const toolkit::ModalScope modal; // as the real box does while it is open
        shown.append(message);
        if (whileOpen) {
            whileOpen();
        }
    }
    QList<toolkit::Message> take() {
        QList<toolkit::Message> result;
        result.swap(shown);
        return result;
    }

    QList<toolkit::Message> shown;
    std::function<void()> whileOpen;
};

} // namespace testing_support
