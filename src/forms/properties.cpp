#include "forms/properties.h"

#include "card/address.h"
#include "card/port_driver.h"
#include "forms/text.h"

using card::Port;

namespace forms {

Properties::Properties(SettingsHost& host, card::PortDriver& driver, const ViewFactory& makeView)
    : host_(host)
    , driver_(driver)
    , view_(makeView(*this)) {}

void Properties::Show() {
    view_.setFormVisible(true);
}

void Properties::Hide() {
    view_.setFormVisible(false);
}

// The dialog's own copy of the parser: its box sets no title and no icon.
bool Properties::rumus(std::u16string_view nilai) {
    if (const auto address = card::parseBaseAddress(nilai)) {
        fields_.CardBase = *address;
        return true;
    }
    view_.showMessageBox({widen(card::kRangeMessage), std::nullopt, MessageIcon::None});
    fields_.AddressError = -1;
    return false;
}

// Two passes in a fixed order, outputs first and inputs after, with the Auto Test button
// shown between them: each port is handled by whichever of its two buttons is selected.
// The parse comes last, so a bad address still leaves the panels switched.
void Properties::Command1Click() {
    card::ControlWordBits& bits = fields_.bits;
    if (view_.optionValue(DialogControl::Option2)) {
        host_.showPortPanel(Port::A, true);
        bits.PaIn = 0;
    }
    if (view_.optionValue(DialogControl::Option3)) {
        host_.showPortPanel(Port::B, true);
        bits.PbIn = 0;
    }
    if (view_.optionValue(DialogControl::Option5)) {
        host_.showPortPanel(Port::C, true);
        bits.PcLowerIn = 0;
        bits.PcUpperIn = 0;
    }
    host_.showAutoTestButton();
    if (view_.optionValue(DialogControl::Option1)) {
        host_.showPortPanel(Port::A, false);
        bits.PaIn = 1;
    }
    if (view_.optionValue(DialogControl::Option4)) {
        host_.showPortPanel(Port::B, false);
        bits.PbIn = 1;
    }
    if (view_.optionValue(DialogControl::Option6)) {
        host_.showPortPanel(Port::C, false);
        bits.PcLowerIn = 1;
        bits.PcUpperIn = 1;
    }
    Hide();
    host_.hideCredits();

    bits.GroupAMode0 = 0;
    bits.GroupAMode1 = 0;
    bits.ModeSetFlag = 1;
    fields_.ControlWord = card::controlWord(bits);

    if (rumus(host_.addressText())) {
        fields_.LastResult =
            driver_.Out8255(card::portMap(fields_.CardBase).control, fields_.ControlWord);
        host_.controlWordWritten(fields_.CardBase);
    }
}

} // namespace forms
