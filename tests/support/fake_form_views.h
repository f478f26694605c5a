/*
 * Test doubles for the window interfaces let the forms' behaviour run without real widgets: the
 * setters store what they are told, and most also add a line to a CallLog. FakeMainView owns that
 * log and lends it to the FakeDialogView it makes, so entries from both windows form one sequence.
 * FakeTester ties a MainForm to the view and a RecordingDriver and plays the user, editing the
 * view's text directly and calling the form's handlers. The usual order is to lock an address,
 * confirm directions in the dialog this opens, then check the log, the LEDs or the card's calls.
 */
#pragma once

#include "forms/controls.h"
#include "forms/layout.h"
#include "forms/main_form.h"
#include "forms/views.h"
#include "support/case_names.h"
#include "support/recording_driver.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// The windows' texts as the tests spell them.
inline std::string narrow(std::u16string_view text) {
    // Works per UTF-16 unit, so a character stored as a surrogate pair comes out as two question
    // marks.
    std::string result;
    for (const char16_t c : text) {
        result += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return result;
}

// Keeps every call in the order it came, as "<control> <what>": "Check1 pressed",
// "Text1 disabled", "Command25 'Stop (1 of 255)'", "Properties shown", "box '...'".
struct CallLog {
    std::vector<std::string> entries;

    void add(std::string entry) { entries.push_back(std::move(entry)); }
    // Only the entries about the named controls, in order.
    std::vector<std::string> about(std::initializer_list<std::string> names) const {
        std::vector<std::string> result;
        for (const std::string& entry : entries) {
            for (const std::string& name : names) {
                // The trailing space is part of the match: "Command2 " differs from "Command25" at
                // the ninth character, so asking for Command2 does not bring in entries of
                // Command25. A name passed twice yields its entries twice.
                if (entry.compare(0, name.size() + 1, name + " ") == 0) {
                    result.push_back(entry);
                }
            }
        }
        return result;
    }
};

// The settings dialog's window: six option buttons as a user leaves them.
class FakeDialogView final : public forms::PropertiesView {
public:
    explicit FakeDialogView(CallLog& log)
        : log_(log) {
        for (const auto& row : forms::propertiesLayout().controls) {
            options[static_cast<std::size_t>(forms::index(row.id))] = row.value;
        }
    }

    // A user's choice of a port's direction: the other button of its frame goes up.
    void choose(card::Port port, bool input) {
        using forms::DialogControl;
        // Rows are indexed by the port's numeric value, each pair holding the output button, then
        // the input one. Port A has them the other way round from B and C: its input is the lower
        // number, Option1.
        static constexpr std::array<std::pair<DialogControl, DialogControl>, 3> kButtons{
            {{DialogControl::Option2, DialogControl::Option1},
             {DialogControl::Option3, DialogControl::Option4},
             {DialogControl::Option5, DialogControl::Option6}}};
        const auto [output, inputButton] = kButtons[static_cast<std::size_t>(port)];
        // The array has no exclusivity of its own, so both buttons are written; choosing input for
        // port B clears Option3 and sets Option4.
        options[static_cast<std::size_t>(forms::index(output))] = !input;
        options[static_cast<std::size_t>(forms::index(inputButton))] = input;
    }

    bool optionValue(forms::DialogControl option) const override {
        return options[static_cast<std::size_t>(forms::index(option))];
    }
    void setFormVisible(bool shown) override {
        visible = shown;
        log_.add(std::string("Properties ") + (shown ? "shown" : "hidden"));
    }
    void showMessageBox(const forms::Message& message) override {
        messages.push_back(message);
        log_.add("Properties box '" + narrow(message.text) + "'");
    }

    std::array<bool, forms::kDialogControlCount> options{};
    bool visible = false;
    std::vector<forms::Message> messages;

private:
    // Borrowed, so the log must outlive the dialog.
    CallLog& log_;
};

// The main window as it starts, recording what the behaviour shows on it.
class FakeMainView final : public forms::MainFormView {
public:
    // As the window's layout starts it.
    FakeMainView() {
        for (const auto& row : forms::mainFormLayout().controls) {
            text[at(row.id)] = std::u16string(row.caption);
            enabled[at(row.id)] = row.enabled;
            visible[at(row.id)] = row.visible;
            fill[at(row.id)] = card::kDark;
        }
        toggleShown = forms::mainFormLayout().find(forms::MainControl::Check1)->value;
        // The timers' running state is copied once from the table. Later starts and stops change
        // only this array, so isEnabled() on a timer keeps its starting value.
        timers = {enabled[at(forms::MainControl::Timer1)], enabled[at(forms::MainControl::Timer2)]};
    }

    static std::size_t at(forms::MainControl control) {
        return static_cast<std::size_t>(forms::index(control));
    }
    static std::string name(forms::MainControl control) { return forms::controlName(control); }

    std::u16string controlText(forms::MainControl box) const override { return text[at(box)]; }
    void setControlText(forms::MainControl control, std::u16string_view value) override {
        text[at(control)] = std::u16string(value);
        log.add(name(control) + " '" + narrow(value) + "'");
    }
    void setControlEnabled(forms::MainControl control, bool on) override {
        enabled[at(control)] = on;
        log.add(name(control) + (on ? " enabled" : " disabled"));
    }
    void setControlVisible(forms::MainControl control, bool shown) override {
        visible[at(control)] = shown;
        log.add(name(control) + (shown ? " shown" : " hidden"));
    }
    void setToggleValue(forms::MainControl toggle, bool pressed) override {
        toggleShown = pressed;
        log.add(name(toggle) + (pressed ? " pressed" : " unpressed"));
    }
    // Not logged, unlike the other setters of controls: LED changes are checked through
    // shownByte() and allDark().
    void setFillStyle(forms::MainControl shape, card::FillFlag style) override {
        fill[at(shape)] = style;
    }
    void setTimerEnabled(forms::MainControl timer, bool on) override {
        // Any control other than Timer1 lands in slot 1, which tick() reads as Timer2.
        timers[timer == forms::MainControl::Timer1 ? 0 : 1] = on;
        log.add(name(timer) + (on ? " started" : " stopped"));
    }
    void showMessageBox(const forms::Message& message) override {
        messages.push_back(message);
        log.add("box '" + narrow(message.text) + "'");
        // Runs inside the call, after the message is recorded, so a test can act while the box
        // counts as open. If the hook's actions lead to another box it is entered again, so it
        // must limit itself.
        if (whileBoxOpen) {
            whileBoxOpen();
        }
    }
    forms::ClockReading now() const override { return clock; }
    forms::PropertiesView& createSettingsDialog(forms::Properties&) override {
        ++dialogsMade;
        log.add("Properties made");
        // A second call destroys the earlier dialog, which ends any reference to it.
        dialog = std::make_unique<FakeDialogView>(log);
        return *dialog;
    }
    void baseLocked(std::int16_t base) override { locked.push_back(base); }
    void endProgram() override {
        ended = true;
        log.add("program ended");
    }

    // The byte a port's LEDs show: a lit LED is a 1 bit.
    int shownByte(card::Port port) const {
        int byte = 0;
        for (int bit = 0; bit < card::kBitsPerPort; ++bit) {
            // With only bits 0 and 2 lit this gives 1 | 4 = 5.
            byte |= (fill[at(forms::led(port, bit))] == card::kLit) << bit;
        }
        return byte;
    }
    bool allDark() const {
        for (int n = 1; n <= 24; ++n) {
            if (fill[at(forms::shape(n))] != card::kDark) {
                return false;
            }
        }
        return true;
    }
    bool bitButtonsEnabled(bool on) const {
        for (int n = 1; n <= 24; ++n) {
            // A mix of enabled and disabled buttons gives false for either argument.
            if (enabled[at(forms::command(n))] != on) {
                return false;
            }
        }
        return true;
    }
    std::string shown(forms::MainControl control) const { return narrow(text[at(control)]); }
    bool isVisible(forms::MainControl control) const { return visible[at(control)]; }
    bool isEnabled(forms::MainControl control) const { return enabled[at(control)]; }

    // Declared before dialog, so it is destroyed after the dialog that refers to it.
    CallLog log;
    std::array<std::u16string, forms::kMainControlCount> text{};
    std::array<bool, forms::kMainControlCount> enabled{};
    std::array<bool, forms::kMainControlCount> visible{};
    std::array<card::FillFlag, forms::kMainControlCount> fill{};
    std::array<bool, 2> timers{};
    bool toggleShown = false;
    std::vector<forms::Message> messages;
    std::function<void()> whileBoxOpen;
    // Stands still unless a test changes it, so texts built from the time are repeatable.
    forms::ClockReading clock{u"22/12/2026", u"14:05:09"};
    std::unique_ptr<FakeDialogView> dialog;
    int dialogsMade = 0;
    std::vector<std::int16_t> locked;
    bool ended = false;
};

// The main window's behaviour on a fake view and a recording card, driven as a user
// would drive the real windows: typing, Enter, clicks, the timers' ticks.
struct FakeTester {
    RecordingDriver card;
    FakeMainView view;
    // Declared last because it is built from view and card, which must exist first and go away
    // after it.
    forms::MainForm form{view, card};

    // Typing leaves the text in the box; the box takes at most three characters.
    void type(std::u16string_view text) {
        std::u16string& box = view.text[FakeMainView::at(forms::MainControl::Text1)];
        // Excess characters are dropped from the end: "30" followed by "05" leaves "300".
        box = (box + std::u16string(text)).substr(0, 3);
    }
    void clear() { view.text[FakeMainView::at(forms::MainControl::Text1)].clear(); }
    // 13 is the carriage return code that Enter sends.
    void enter() { form.Text1KeyPress(13); }
    void lock(std::u16string_view address) {
        // Without this the new address would be cut off: "300" plus "310" is trimmed back to
        // "300".
        clear();
        type(address);
        enter();
    }
    void click(forms::MainControl control) { form.click(control); }
    void clickToggle() { click(forms::MainControl::Check1); }
    void clickAutoTest() { click(forms::MainControl::Command25); }
    void tick(int times = 1) {
        for (int i = 0; i < times; ++i) {
            // Checked before each tick, because a tick may itself stop the timer. A failed
            // assertion leaves only this helper, and the calling test carries on.
            ASSERT_TRUE(view.timers[1]) << "Timer2 ticks only while enabled";
            form.Timer2Timer();
        }
    }
    // Chooses each port's direction in the open dialog and presses OK.
    void confirm(bool aInput, bool bInput, bool cInput) {
        ASSERT_TRUE(view.dialog && view.dialog->visible) << "the dialog is open";
        view.dialog->choose(card::Port::A, aInput);
        view.dialog->choose(card::Port::B, bInput);
        view.dialog->choose(card::Port::C, cInput);
        form.settingsDialog()->Command1Click();
    }
    // Locks 300 and confirms the given directions, leaving a clean record.
    void ready(bool aInput, bool bInput, bool cInput) {
        lock(u"300");
        confirm(aInput, bInput, cInput);
        // Drops the setup's card calls and log entries only; messages, locked and dialogsMade keep
        // what the setup added.
        card.clear();
        view.log.entries.clear();
    }
};

} // namespace testing_support
