/*
 * Turns the main window's clicks, keys and timer ticks into state changes, view updates and reads
 * and writes of the card's ports. A lock parses the base address, shows the settings dialog and
 * derives the port addresses that later data transfers use. The dialog calls back through
 * SettingsHost to switch panels and to report its control word. Bit buttons and Auto Test change
 * the stored LEDs first and then access the card. Several handlers call each other directly, so
 * the order of assignments within them matters.
 */
#include "forms/main_form.h"

#include "card/address.h"
#include "card/port_driver.h"
#include "forms/text.h"

using card::Port;

namespace forms {
namespace {

constexpr int kEnterKey = 13;
constexpr std::u16string_view kErrorTitle = u"Error !@#$%";
constexpr std::u16string_view kPrompt = u"Insert the address base!";

// The main window's boxes: the information icon and a title of their own.
Message mainWindowMessage(std::u16string_view text) {
    return {std::u16string(text), std::u16string(kErrorTitle), MessageIcon::Information};
}

} // namespace

std::u16string clockCaption(const ClockReading& now) {
    return now.shortDate + u" --- " + now.longTime;
}

// Keeps references only, so the view and the driver must outlive the form's use of them.
MainForm::MainForm(MainFormView& view, card::PortDriver& driver)
    : view_(view)
    , driver_(driver) {}

MainForm::~MainForm() = default;

void MainForm::click(MainControl control) {
    if (control == MainControl::Check1) {
        // Not a direct call of Check1Click: the handler reads check1_, which must have flipped by
        // then.
        setCheck1Value(!check1_);
    } else if (control == MainControl::Command25) {
        Command25Click();
    } else if (isBitButton(control)) {
        const PortBit at = portBit(numberOf(control));
        BitButtonClick(at.port, at.bit);
    }
}

void MainForm::setCheck1Value(bool pressed) {
    if (pressed == check1_) {
        return;
    }
    // Stored before the handler runs, because the handler may assign the toggle again. The
    // equality test above then ends the nesting: an unlock's own setCheck1Value(false) finds false
    // already there.
    check1_ = pressed;
    view_.setToggleValue(MainControl::Check1, pressed);
    Check1Click();
}

// --- Address lock -----------------------------------------------------------------

bool MainForm::rumus(std::u16string_view nilai) {
    // A rejected text leaves the former BaseAddress in place. Success does not clear AddressError;
    // only the lock handler does that, after a failure.
    if (const auto address = card::parseBaseAddress(nilai)) {
        fields_.BaseAddress = *address;
        return true;
    }
    view_.showMessageBox(mainWindowMessage(widen(card::kRangeMessage)));
    fields_.AddressError = -1;
    return false;
}

// The handler acts on the error flag, not on what rumus returned: the flag is what the
// window keeps, and clearing it is this handler's business. Unpressing the toggle from
// here runs the handler again, nested, which is how a failed lock unlocks.
void MainForm::Check1Click() {
    // An empty box never locks: with the toggle pressed and no text, control falls to the unlock
    // path, which releases the toggle.
    if (!view_.controlText(MainControl::Text1).empty() && check1_) {
        view_.setControlEnabled(MainControl::Text1, false);
        view_.setControlText(MainControl::Check1, u"Unlocked");
        rumus(view_.controlText(MainControl::Text1));
        if (fields_.AddressError == 0) {
            showSettingsDialog();
        }
        if (fields_.AddressError == -1) {
            // If this stayed at -1, the next lock would fail even with a good address.
            fields_.AddressError = 0;
            setCheck1Value(false); // runs this handler again, nested, to unlock
            // Emptied only after the nested unlock. While that ran, the rejected text was still in
            // the box, so the prompt for an empty box did not follow the range message.
            view_.setControlText(MainControl::Text1, u"");
            return;
        }
        // These addresses survive an unlock, whose reset tick still uses them.
        const card::PortMap map = card::portMap(fields_.BaseAddress);
        fields_.PortA = map[Port::A];
        fields_.PortB = map[Port::B];
        fields_.PortC = map[Port::C];
        setBitButtonsEnabled(true);
        view_.setControlEnabled(MainControl::Command25, true);
        view_.baseLocked(fields_.BaseAddress);
        return;
    }

    // Changes something only when the toggle was pressed over an empty box. The nested run then
    // does the whole unlock, prompt included, and leaves PromptShown at -1, so this outer run
    // repeats the steps without asking twice.
    setCheck1Value(false);
    view_.setControlText(MainControl::Check1, u"Locked");
    view_.setControlEnabled(MainControl::Text1, true);
    setBitButtonsEnabled(false);
    setTimer2(false);
    // Step -1 makes the tick below a reset. CounterMode is left alone, so the reset runs in
    // whichever mode was last in use.
    fields_.StepValue = -1;
    fields_.Direction = card::Direction::Plus;
    Timer2Timer(); // the reset tick
    // Must follow the tick, which may put a caption of its own on the button.
    view_.setControlText(MainControl::Command25, widen(card::kAutoTestCaption));
    view_.setControlEnabled(MainControl::Command25, false);
    if (view_.controlText(MainControl::Text1).empty() && fields_.PromptShown == 0) {
        view_.showMessageBox(mainWindowMessage(kPrompt));
        fields_.PromptShown = -1;
    }
}

bool MainForm::Text1KeyPress(int KeyAscii) {
    if (KeyAscii != kEnterKey) {
        return false;
    }
    setCheck1Value(true); // a change runs the lock handler, nested
    // Needed before the direct call: a rejected address has just emptied the box, and the second
    // run would otherwise add the empty-box prompt to the range message.
    fields_.PromptShown = -1;
    Check1Click();
    return true;
}

void MainForm::Timer1Timer() {
    view_.setControlText(MainControl::Label4, clockCaption(view_.now()));
    // Allows the empty-box prompt again; between ticks, -1 holds it back.
    fields_.PromptShown = 0;
}

void MainForm::showSettingsDialog() {
    if (!dialog_) {
        // The cast is written here because SettingsHost is a private base, a conversion
        // make_unique could not do itself. The lambda runs inside the Properties constructor,
        // before dialog_ is assigned.
        dialog_ = std::make_unique<Properties>(static_cast<SettingsHost&>(*this), driver_,
                                               [this](Properties& dialog) -> PropertiesView& {
                                                   return view_.createSettingsDialog(dialog);
                                               });
    }
    dialog_->Hide();
    dialog_->Show();
}

void MainForm::setBitButtonsEnabled(bool enabled) {
    // Command1 to Command24: three ports of eight bits.
    for (int number = 1; number <= 24; ++number) {
        view_.setControlEnabled(command(number), enabled);
    }
}

void MainForm::setTimer2(bool enabled) {
    // The form's own record of the timer, which decides whether a click on Command25 starts or
    // stops. Switching Timer2 only through here keeps record and view in step.
    timer2_ = enabled;
    view_.setTimerEnabled(MainControl::Timer2, enabled);
}

void MainForm::Form_Unload() {
    // Closing the main window ends the program, the dialog and the timers with it.
    if (dialog_) {
        dialog_->Hide();
    }
    view_.setTimerEnabled(MainControl::Timer1, false);
    setTimer2(false);
    view_.endProgram();
}

// --- What the settings dialog switches -------------------------------------------------

std::u16string MainForm::addressText() const {
    return view_.controlText(MainControl::Text1);
}

void MainForm::showPortPanel(Port port, bool output) {
    // isOutput reads this record, not the view. It starts false, so until the dialog switches a
    // port to output, ticks read that port.
    outputShown_[slot(port)] = output;
    view_.setControlVisible(outputPanel(port), output);
    view_.setControlVisible(inputPanel(port), !output);
}

void MainForm::showAutoTestButton() {
    view_.setControlVisible(MainControl::Command25, true);
}

void MainForm::hideCredits() {
    view_.setControlVisible(MainControl::Label3, false);
}

void MainForm::controlWordWritten(std::int16_t cardBase) {
    rewriteOutputsAfterModeSet(cardBase);
}

void MainForm::rewriteOutputsAfterModeSet(std::int16_t cardBase) {
    // The port addresses held here belong to BaseAddress. A word sent to another base did not
    // clear those latches, so there is nothing to put back.
    if (cardBase != fields_.BaseAddress) {
        return;
    }
    for (Port port : card::kPorts) {
        if (isOutput(port)) {
            runWriteRoutine(port);
        }
    }
}

// --- Output bit panels ---------------------------------------------------------------

void MainForm::BitButtonClick(Port port, int bit) {
    card::FillFlag& flag = leds_[slot(port)][static_cast<std::size_t>(bit)];
    // `flag` refers into leds_, so the new state is stored before the write routine builds the
    // port's whole byte from it.
    flag = card::toggled(flag);
    view_.setFillStyle(led(port, bit), flag);
    runWriteRoutine(port);
}

void MainForm::WritePortA() {
    writeLedByte(Port::A);
}
void MainForm::WritePortB() {
    writeLedByte(Port::B);
}
void MainForm::WritePortC() {
    writeLedByte(Port::C);
}

void MainForm::runWriteRoutine(Port port) {
    // Indexed by slot, so the entries must stay in the order of the Port values.
    static constexpr std::array<void (MainForm::*)(), card::kPortCount> kWriteRoutines{
        &MainForm::WritePortA, &MainForm::WritePortB, &MainForm::WritePortC};
    (this->*kWriteRoutines[slot(port)])();
}

void MainForm::setPortLeds(Port port, const card::PortLeds& leds) {
    for (std::size_t bit = 0; bit < leds.size(); ++bit) {
        leds_[slot(port)][bit] = leds[bit];
        view_.setFillStyle(led(port, static_cast<int>(bit)), leds[bit]);
    }
}

void MainForm::writeLedByte(Port port) {
    fields_.LastResult = driver_.Out8255(fields_[port], card::portByte(portLeds(port)));
}

void MainForm::readPort(Port port) {
    fields_.LastResult = driver_.In8255(fields_[port]);
    view_.setControlText(display(port), widen(card::inputDisplayText(fields_.LastResult)));
}

std::uint8_t MainForm::outputByte(Port port) const {
    return static_cast<std::uint8_t>(card::portByte(portLeds(port)) & 0xFF);
}

// --- Auto Test -------------------------------------------------------------------

void MainForm::stopAutoTest() {
    // The test is essential: the same click with the timer stopped would start a run.
    if (timer2_) {
        Command25Click(); // the designed stop: the reset tick, then "Auto Test"
    }
}

void MainForm::rewriteCardState() {
    // The dialog sets the mode-set flag before it builds a word, so 0 is taken to mean that no
    // directions were chosen yet, and nothing is sent.
    if (dialog_ && dialog_->fields().ControlWord != 0) {
        const std::int16_t cardBase = dialog_->fields().CardBase;
        fields_.LastResult =
            driver_.Out8255(card::portMap(cardBase).control, dialog_->fields().ControlWord);
        rewriteOutputsAfterModeSet(cardBase);
    }
}

void MainForm::Command25Click() {
    if (timer2_) {
        setTimer2(false);
        fields_.Direction = card::Direction::Plus;
        fields_.StepValue = -1;
        Timer2Timer(); // the reset tick
        view_.setControlText(MainControl::Command25, widen(card::kAutoTestCaption));
        return;
    }
    fields_.Direction = card::Direction::Plus;
    setTimer2(true);
    // ~0 is -1 and ~-1 is 0, so runs alternate: the first counts, the second shows patterns, the
    // third counts again. Flipping at the start rather than at the stop lets the reset tick finish
    // in the mode that was running.
    fields_.CounterMode = static_cast<std::int16_t>(~fields_.CounterMode);
}

void MainForm::Timer2Timer() {
    if (fields_.CounterMode == -1) {
        CounterTick();
    } else {
        PatternTick();
    }
}

void MainForm::CounterTick() {
    const card::Counter next = card::advanceCounter({fields_.StepValue, fields_.Direction});
    fields_.StepValue = next.step;
    fields_.Direction = next.direction;
    if (next.direction != card::Direction::None) {
        view_.setControlText(MainControl::Command25, widen(card::counterCaption(next)));
    }

    const card::PortLeds leds = card::counterLeds(fields_.StepValue);
    // Input ports get the LED states too, although their output panels are hidden. Card access
    // waits for a second pass.
    for (Port port : card::kPorts) {
        setPortLeds(port, leds);
    }
    for (Port port : card::kPorts) {
        if (isOutput(port)) {
            // Sends the step value itself, where PatternTick sends a byte built from the LEDs.
            fields_.LastResult = driver_.Out8255(fields_[port], fields_.StepValue);
        } else {
            readPort(port);
        }
    }
}

void MainForm::PatternTick() {
    view_.setControlText(MainControl::Command25, widen(card::kPatternCaption));
    card::PortLeds ac = card::kAllDark;
    card::PortLeds b = card::kAllDark;
    // The reset tick: the step goes from -1 to 0, all three ports stay dark and Direction is kept.
    // Later ticks find 0 and take the other branch, so after a reset to Plus they show the Plus
    // pattern, then Minus, then Plus.
    if (fields_.StepValue == -1) {
        fields_.StepValue = 0;
    } else {
        // One either/or: read as two tests in turn, "+" would become "-" and at once "+"
        // again, and the patterns would never alternate.
        const bool plus = fields_.Direction == card::Direction::Plus;
        ac = card::patternLeds(plus ? card::Phase::Plus : card::Phase::Minus);
        fields_.Direction = plus ? card::Direction::Minus : card::Direction::Plus;
        // Port B shows the opposite of A and C, except on a reset, which skips this and leaves it
        // dark.
        b = card::complement(ac);
    }
    // The LEDs must be set before the loop below, because the write routines take their bytes from
    // them.
    setPortLeds(Port::A, ac);
    setPortLeds(Port::B, b);
    setPortLeds(Port::C, ac);
    for (Port port : card::kPorts) {
        if (isOutput(port)) {
            runWriteRoutine(port);
        } else {
            readPort(port);
        }
    }
}

} // namespace forms
