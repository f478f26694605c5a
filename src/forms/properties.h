#pragma once

#include "card/encoding.h"
#include "forms/views.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace card {
class PortDriver;
}

namespace forms {

// What the settings dialog reads and switches on the main window, and nothing more.
class SettingsHost {
public:
    SettingsHost() = default;
    virtual ~SettingsHost() = default;
    SettingsHost(const SettingsHost&) = delete;
    SettingsHost& operator=(const SettingsHost&) = delete;

    virtual std::u16string addressText() const = 0;
    // Shows the port's bit panel and hides its read-back display, or the reverse, in
    // that order.
    virtual void showPortPanel(card::Port port, bool output) = 0;
    virtual void showAutoTestButton() = 0;
    virtual void hideCredits() = 0;
    // The control word has just been written to the card at cardBase + 3.
    virtual void controlWordWritten(std::int16_t cardBase) = 0;
};

// The port settings dialog's behaviour: the direction of each port, programmed into the
// 8255 as a mode 0 control word at base + 3. Its window is hidden, never destroyed,
// after OK, so the choices stay from one showing to the next.
class Properties {
public:
    struct Fields {
        std::int16_t LastResult = 0;
        std::int16_t AddressError = 0;
        card::ControlWordBits bits;
        std::int16_t CardBase = 0;
        std::int16_t ControlWord = 0;
    };
    using ViewFactory = std::function<PropertiesView&(Properties&)>;

    // The window is made by makeView, once, as the behaviour is.
    Properties(SettingsHost& host, card::PortDriver& driver, const ViewFactory& makeView);
    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;

    const Fields& fields() const { return fields_; }

    // The click of OK.
    void Command1Click();
    // Shown modeless, and hidden.
    void Show();
    void Hide();

private:
    bool rumus(std::u16string_view nilai);

    SettingsHost& host_;
    card::PortDriver& driver_;
    Fields fields_;
    PropertiesView& view_;
};

} // namespace forms
