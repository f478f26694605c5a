#include "win32_window/settings_window.h"

#include "forms/handler_scope.h"
#include "forms/layout.h"
#include "win32_window/layout_plans.h"
#include "win32_window/main_window.h"

using forms::DialogControl;

namespace win32 {

SettingsWindow::SettingsWindow(forms::Properties& logic, HWND main)
    : Form(formSpec(forms::propertiesLayout(), nullptr), controlPlans(forms::propertiesLayout()),
           main)
    , logic_(logic) {}

SettingsWindow::~SettingsWindow() {
    forms::HandlerScope::forget(this);
}

void SettingsWindow::onCommand(int id, int code) {
    if (code == BN_CLICKED && id == controlId(DialogControl::Command1)) {
        logic_.Command1Click();
    }
}

bool SettingsWindow::optionValue(DialogControl option) const {
    return checked(controlId(option));
}

// The behaviour hides and shows the dialog on each run of the lock handler; the window
// follows only where it ends up, once the handler is done.
void SettingsWindow::setFormVisible(bool visible) {
    wanted_ = visible;
    forms::HandlerScope::whenSettled(this, [this] { settleVisibility(); });
}

void SettingsWindow::settleVisibility() {
    if (!wanted_) {
        hide();
    } else if (IsWindowVisible(handle())) {
        // Shown again: it comes back on top.
        SetWindowPos(handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetActiveWindow(handle());
    } else {
        show();
    }
}

void SettingsWindow::showMessageBox(const forms::Message& message) {
    forms::HandlerScope::settleNow(); // what was hidden before the box is hidden under it
    showDesignedBox(handle(), message);
}

} // namespace win32
