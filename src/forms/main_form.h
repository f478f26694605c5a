#pragma once

#include "card/auto_test.h"
#include "card/encoding.h"
#include "forms/controls.h"
#include "forms/properties.h"
#include "forms/views.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace card {
class PortDriver;
}

namespace forms {

// The start-up window's behaviour: address entry and lock, the manual bit panels, the
// Auto Test. It keeps what it reads back (the toggle's value, the panels' visibility, the
// LEDs, the timers) and tells its view everything it shows; every handler runs to its end
// on the one thread the windows have.
class MainForm final : private SettingsHost {
public:
    // The window's state, with the values it starts with.
    struct Fields {
        std::int16_t LastResult = 0;
        std::int16_t BaseAddress = 0;
        std::int16_t AddressError = 0;
        std::int16_t PromptShown = 0;
        std::int16_t PortA = 0;
        std::int16_t PortB = 0;
        std::int16_t PortC = 0;
        std::int16_t StepValue = 0;
        card::Direction Direction = card::Direction::None;
        std::int16_t CounterMode = 0;

        // The address field of a port: PortA, PortB or PortC.
        std::int16_t operator[](card::Port port) const {
            return port == card::Port::A ? PortA : port == card::Port::B ? PortB : PortC;
        }
    };

    MainForm(MainFormView& view, card::PortDriver& driver);
    ~MainForm() override;
    MainForm(const MainForm&) = delete;
    MainForm& operator=(const MainForm&) = delete;

    // Handlers, one per control event.
    // The lock handler: the click of Check1. It runs nested inside every change of the
    // toggle's value (setCheck1Value).
    void Check1Click();
    // A key in Text1; true when the key is taken (Enter), false when it is the box's.
    bool Text1KeyPress(int KeyAscii);
    void Timer1Timer();
    // The Auto Test's tick, and, run once after StepValue := -1, its reset.
    void Timer2Timer();
    void Command25Click();
    // The click of a bit button, Command1 to Command24.
    void BitButtonClick(card::Port port, int bit);
    void Form_Unload();

    // A user's click on any of the window's buttons; the toggle's value flips first.
    void click(MainControl control);
    // Assigns the toggle's value, as code or a user's click does: a change runs the lock
    // handler at once, nested; the value it already has runs nothing.
    void setCheck1Value(bool pressed);

    const Fields& fields() const { return fields_; }
    bool check1Value() const { return check1_; }
    // A port counts as an output exactly while its output panel is shown.
    bool isOutput(card::Port port) const { return outputShown_[slot(port)]; }
    bool isAutoTestRunning() const { return timer2_; }
    card::PortLeds portLeds(card::Port port) const { return leds_[slot(port)]; }
    // The byte a port's LEDs show.
    std::uint8_t outputByte(card::Port port) const;
    // Made the first time a lock shows it; null before.
    Properties* settingsDialog() const { return dialog_.get(); }

    // For the Card Check: it stops a running Auto Test first, and once it is done the card
    // gets the window's control word and output bytes again.
    void stopAutoTest();
    void rewriteCardState();

private:
    static std::size_t slot(card::Port port) { return static_cast<std::size_t>(port); }

    // What the settings dialog asks of this window.
    std::u16string addressText() const override;
    void showPortPanel(card::Port port, bool output) override;
    void showAutoTestButton() override;
    void hideCredits() override;
    void controlWordWritten(std::int16_t cardBase) override;

    bool rumus(std::u16string_view nilai);
    void showSettingsDialog();
    void setBitButtonsEnabled(bool enabled);
    void setTimer2(bool enabled);
    void CounterTick();
    void PatternTick();
    void setPortLeds(card::Port port, const card::PortLeds& leds);
    // The write routines: a port's byte from its LEDs to the card.
    void WritePortA();
    void WritePortB();
    void WritePortC();
    void runWriteRoutine(card::Port port);
    void writeLedByte(card::Port port);
    void readPort(card::Port port);
    // A mode-set word clears the 8255's output latches: put back what the LEDs show.
    void rewriteOutputsAfterModeSet(std::int16_t cardBase);

    MainFormView& view_;
    card::PortDriver& driver_;
    Fields fields_;
    bool check1_ = false;
    bool timer2_ = false;
    std::array<bool, card::kPortCount> outputShown_{};
    std::array<card::PortLeds, card::kPortCount> leds_{card::kAllDark, card::kAllDark,
                                                       card::kAllDark};
    std::unique_ptr<Properties> dialog_;
};

} // namespace forms
