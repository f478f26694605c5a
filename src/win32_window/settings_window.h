#pragma once

#include "forms/properties.h"
#include "forms/views.h"
#include "win32_window/form.h"

namespace win32 {

// The designed port settings dialog on Windows: a window of the main one, out of the
// task bar, with no system menu or close box; OK is its one way out.
class SettingsWindow final : public Form, public forms::PropertiesView {
public:
    SettingsWindow(forms::Properties& logic, HWND main);
    ~SettingsWindow() override;

private:
    void onCommand(int id, int code) override;

    bool optionValue(forms::DialogControl option) const override;
    void setFormVisible(bool visible) override;
    void showMessageBox(const forms::Message& message) override;
    void settleVisibility();

    forms::Properties& logic_;
    bool wanted_ = false; // shown, as the behaviour last asked
};

} // namespace win32
