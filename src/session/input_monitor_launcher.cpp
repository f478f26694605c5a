#include "session/input_monitor_launcher.h"

#include "card/address.h"
#include "card/lines.h"
#include "main_window/main_form.h"
#include "monitor_window/input_monitor_window.h"
#include "session/card_session.h"
#include "toolkit/window_placement.h"

#include <QEvent>

InputMonitorLauncher::InputMonitorLauncher(CardSession& session, MainForm& form)
    : QObject(&form)
    , session_(session)
    , form_(form) {
    connect(&form, &MainForm::inputMonitorRequested, this, &InputMonitorLauncher::open);
}

InputMonitorLauncher::~InputMonitorLauncher() = default;

void InputMonitorLauncher::open() {
    if (!window_) {
        InputMonitorWindow::Setup setup;
        setup.driver = &session_.serializedDriver();
        // The base locked in the main window now, at every Start: it may have been locked
        // elsewhere since the monitor was first opened.
        setup.followBase = [this] {
            return form_.fields().BaseAddress != 0 ? form_.fields().BaseAddress : card::kFirstBase;
        };
        setup.base = setup.followBase();
        setup.outputs = [this] {
            std::uint32_t lines = 0;
            for (const card::Port port : card::kPorts) {
                lines |= form_.isOutput(port) ? card::portLines(port) : 0u;
            }
            return lines;
        };
        window_ = std::make_unique<InputMonitorWindow>(std::move(setup));
        toolkit::placeNewWindow(*window_, &form_);
        // Closing the main window closes this one, and with it its sampling.
        form_.installEventFilter(this);
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

bool InputMonitorLauncher::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &form_ && event->type() == QEvent::Close && window_) {
        window_->close();
    }
    return QObject::eventFilter(watched, event);
}
