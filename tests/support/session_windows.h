#pragma once

#include "main_window/main_form.h"
#include "session/card_session.h"
#include "support/recording_messages.h"

#include <string>

namespace testing_support {

// The main window on the program's own way to the card, as the program sets them up:
// a session that loads the named library or falls back to the simulated card.
struct SessionWindows {
    explicit SessionWindows(
        std::string library = "lib8255.so",
        CardSession::CardChoice choice = CardSession::CardChoice::LibraryOrSimulated,
        bool show = true)
        : session(messages, std::move(library), choice)
        , form(session.driver(), messages) {
        if (show) {
            form.show();
        }
        session.attach(form);
    }

    RecordingMessages messages;
    CardSession session;
    MainForm form;
};

} // namespace testing_support
