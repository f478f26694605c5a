#pragma once

#include "forms/main_form.h"
#include "forms/views.h"
#include "win32_window/beat.h"
#include "win32_window/form.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace card {
class PortDriver;
}

namespace win32 {

class SettingsWindow;

// The designed main window on Windows: built from the designed layout, a view of the
// designed behaviour, which it hands every click, key and tick.
class MainWindow final : public Form, private forms::MainFormView {
public:
    MainWindow(card::PortDriver& driver, HICON icon);
    ~MainWindow() override;

    const forms::MainForm& logic() const { return logic_; }
    // The settings dialog, once a lock has shown it.
    SettingsWindow* settingsWindow() const { return settings_.get(); }

    // Shows, for as long as the program runs, that no real card is answering.
    void showCardNotice(const std::wstring& text);
    // A base address has just been locked.
    void onBaseLocked(std::function<void(std::int16_t)> handler) {
        baseLocked_ = std::move(handler);
    }

    // Keyboard navigation in this window and in its dialog.
    bool preTranslateAll(MSG& message);

private:
    void onCommand(int id, int code) override;
    bool onCharacter(int id, wchar_t character) override;
    void onClose() override;

    std::u16string controlText(forms::MainControl box) const override;
    void setControlText(forms::MainControl control, std::u16string_view text) override;
    void setControlEnabled(forms::MainControl control, bool enabled) override;
    void setControlVisible(forms::MainControl control, bool visible) override;
    void setToggleValue(forms::MainControl toggle, bool pressed) override;
    void setFillStyle(forms::MainControl shape, card::FillFlag style) override;
    void setTimerEnabled(forms::MainControl timer, bool enabled) override;
    void showMessageBox(const forms::Message& message) override;
    forms::ClockReading now() const override;
    forms::PropertiesView& createSettingsDialog(forms::Properties& dialog) override;
    void baseLocked(std::int16_t base) override;
    void endProgram() override;

    HICON icon_;
    Beat timer1_;
    Beat timer2_;
    std::unique_ptr<SettingsWindow> settings_;
    std::function<void(std::int16_t)> baseLocked_;
    forms::MainForm logic_; // last: its start may already call the view
};

// A designed message box as Windows shows it: a box given no title of its own shows the
// program's name.
void showDesignedBox(HWND owner, const forms::Message& message);

} // namespace win32
