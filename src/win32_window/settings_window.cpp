#include "win32_window/settings_window.h"

#include "forms/layout.h"
#include "win32_window/layout_specs.h"
#include "win32_window/main_window.h"

using forms::DialogControl;

namespace win32 {

SettingsWindow::SettingsWindow(forms::Properties& logic, HWND main)
    : Form(formSpec(forms::propertiesLayout(), nullptr), controlSpecs(forms::propertiesLayout()),
           main)
    , logic_(logic) {}

void SettingsWindow::onCommand(int id, int code) {
    if (code == BN_CLICKED && id == controlId(DialogControl::Command1)) {
        logic_.Command1Click();
    }
}

bool SettingsWindow::optionValue(DialogControl option) const {
    return checked(controlId(option));
}

void SettingsWindow::setFormVisible(bool visible) {
    if (visible) {
        show();
    } else {
        hide();
    }
}

void SettingsWindow::showMessageBox(const forms::Message& message) {
    showDesignedBox(handle(), message);
}

} // namespace win32
