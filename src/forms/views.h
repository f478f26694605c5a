#pragma once

#include "card/encoding.h"
#include "forms/controls.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace forms {

class Properties;
class PropertiesView;

// The program's name, which a message box given no title of its own shows.
inline constexpr const char* kApplicationTitle = "Korvix Card Tester";

enum class MessageIcon { None, Information };

// One modal box with an OK button.
struct Message {
    std::u16string text; // a carriage return alone ends a line
    // No title of its own: the toolkit shows the application's title.
    std::optional<std::u16string> title;
    MessageIcon icon = MessageIcon::None;
    bool operator==(const Message&) const = default;
};

// The current date and time in the system's short date and long time forms.
struct ClockReading {
    std::u16string shortDate;
    std::u16string longTime;
};
// The clock label's caption: the short date, " --- ", the long time.
std::u16string clockCaption(const ClockReading& now);

// What the main window's behaviour asks of the window a toolkit builds. Each call shows
// what it is told and nothing more: none of them raises an event back into the
// behaviour, which runs its own nested handlers.
class MainFormView {
public:
    MainFormView() = default;
    virtual ~MainFormView() = default;
    MainFormView(const MainFormView&) = delete;
    MainFormView& operator=(const MainFormView&) = delete;

    // The text of a text box, as the user left it.
    virtual std::u16string controlText(MainControl box) const = 0;
    // A caption, or the text of a text box.
    virtual void setControlText(MainControl control, std::u16string_view text) = 0;
    virtual void setControlEnabled(MainControl control, bool enabled) = 0;
    // Hiding a frame hides what it holds.
    virtual void setControlVisible(MainControl control, bool visible) = 0;
    // Shows the lock toggle pressed or not.
    virtual void setToggleValue(MainControl toggle, bool pressed) = 0;
    virtual void setFillStyle(MainControl shape, card::FillFlag style) = 0;
    // Starts or stops a 500 ms timer; while it runs it raises Timer1Timer or Timer2Timer.
    virtual void setTimerEnabled(MainControl timer, bool enabled) = 0;
    // Returns once the user has dismissed the box.
    virtual void showMessageBox(const Message& message) = 0;
    virtual ClockReading now() const = 0;

    // Builds the settings dialog's window, hidden, the first time it is to be shown.
    virtual PropertiesView& createSettingsDialog(Properties& dialog) = 0;
    // A base address has just been locked: the port fields hold its ports.
    virtual void baseLocked(std::int16_t base) = 0;
    // The main window has been unloaded: the program ends.
    virtual void endProgram() = 0;
};

// What the settings dialog's behaviour asks of its window.
class PropertiesView {
public:
    PropertiesView() = default;
    virtual ~PropertiesView() = default;
    PropertiesView(const PropertiesView&) = delete;
    PropertiesView& operator=(const PropertiesView&) = delete;

    // Whether an option button is selected, as the user left it.
    virtual bool optionValue(DialogControl option) const = 0;
    // Shows the dialog modeless, or hides it.
    virtual void setFormVisible(bool visible) = 0;
    virtual void showMessageBox(const Message& message) = 0;
};

} // namespace forms
