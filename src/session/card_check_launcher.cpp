/*
 * Builds the check window on the first open() and shows the same one on later calls. The callbacks
 * handed over in its setup take the card from the main window before a run, and the checkFinished
 * handler gives it back.
 */
#include "session/card_check_launcher.h"

#include "card/address.h"
#include "check_window/card_check_window.h"
#include "main_window/main_form.h"
#include "session/card_session.h"
#include "shutdown/shutdown.h"
#include "toolkit/window_placement.h"

CardCheckLauncher::CardCheckLauncher(CardSession& session, MainForm& form)
    : QObject(&form)
    , session_(session)
    , form_(form) {
    connect(&form, &MainForm::cardCheckRequested, this, &CardCheckLauncher::open);
}

// Defined here because the header only forward-declares the types its unique_ptr members delete.
CardCheckLauncher::~CardCheckLauncher() = default;

void CardCheckLauncher::open() {
    if (!window_) {
        CardCheckWindow::Setup setup;
        setup.driver = &session_.driver();
        setup.base =
            form_.fields().BaseAddress != 0 ? form_.fields().BaseAddress : card::kFirstBase;
        setup.driverName = [this] { return session_.driverName(); };
        setup.recordNote = [this] { return session_.recordNote(); };
        setup.prepare = [this] {
            form_.stopAutoTest();
            form_.setEnabled(false);
            return card::Refusal();
        };
        // On a simulated card with no plug the check puts its own in for the run and takes
        // it out again after; one fitted in the simulated card's window stays, so that a
        // wrong plug can be practised.
        setup.plugIn = [this](const card::Plug& plug) {
            // plugLent_ is set only when the card had no plug, so the finish handler never removes
            // one the technician fitted.
            if (session_.simulatedCard().plug().empty()) {
                session_.simulatedCard().setPlug(plug);
                plugLent_ = true;
            }
        };
        window_ = std::make_unique<CardCheckWindow>(std::move(setup));
        // Acts only in mid-check, on the base in the check's own record.
        leaveSafe_ = std::make_unique<shutdown::ExitGuard>([this] {
            if (window_ && window_->running()) {
                session_.leaveAllInputs(window_->record().base);
            }
        });
        connect(window_.get(), &CardCheckWindow::checkFinished, this, [this] {
            // The lent plug comes out before rewriteCardState(), so the main window's state is
            // written to a card without it.
            if (plugLent_) {
                session_.simulatedCard().setPlug({});
                plugLent_ = false;
            }
            form_.setEnabled(true);
            form_.rewriteCardState();
        });
        toolkit::placeNewWindow(*window_, &form_);
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}
