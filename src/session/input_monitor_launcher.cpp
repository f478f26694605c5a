#include "session/input_monitor_launcher.h"

#include "card/address.h"
#include "main_window/main_form.h"
#include "monitor_window/input_monitor_window.h"
#include "session/card_session.h"
#include "toolkit/window_placement.h"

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
        setup.base =
            form_.fields().BaseAddress != 0 ? form_.fields().BaseAddress : card::kFirstBase;
        setup.inputs = [this] {
            std::uint32_t mask = 0;
            for (const card::Port port : card::kPorts) {
                mask |= form_.isOutput(port) ? 0u : 0xFFu << (8 * static_cast<int>(port));
            }
            return mask;
        };
        setup.commanded = [this] {
            std::uint32_t levels = 0;
            for (const card::Port port : card::kPorts) {
                levels |= std::uint32_t(form_.outputByte(port)) << (8 * static_cast<int>(port));
            }
            return levels;
        };
        window_ = std::make_unique<InputMonitorWindow>(std::move(setup));
        toolkit::placeNewWindow(*window_, &form_);
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}
