/*
 * Decides whether a card answers at a base address, in two stages. Reading the sampled ports comes
 * first and settles it if a sampled line is low; otherwise port A is driven with two patterns and
 * read back. An empty refusal means a card answered, and a driver failure is refused with its own
 * text, apart from the one for a silent bus.
 */
#include "monitor/presence.h"

#include "card/address.h"
#include "card/encoding.h"
#include "card/hex_text.h"
#include "card/lines.h"

namespace monitor {

namespace {

card::Refusal failed(card::PortDriver& driver, const std::string& what) {
    std::string text = "the card driver failed " + what;
    if (const std::string why = driver.lastFailure(); !why.empty()) {
        text += ": " + why;
    }
    return card::Refusal::because(text);
}

} // namespace

card::Refusal checkPresence(card::PortDriver& driver, std::int16_t base, std::uint32_t sampled) {
    const card::PortMap map = card::portMap(base);
    for (const card::Port port : card::kPorts) {
        if ((sampled & card::portLines(port)) == 0) {
            continue;
        }
        const std::int16_t value = driver.In8255(map[port]);
        // A result outside the byte range is a failed read, which keeps it distinct from FF, a
        // valid reading with all lines high.
        if (!card::isByte(value)) {
            return failed(driver, "reading " + card::hexAddress(map[port]));
        }
        // Lines outside sampled are masked from both sides, so a low level on one of them proves
        // nothing here.
        if ((card::toLines(port, std::uint8_t(value)) & sampled) !=
            (card::portLines(port) & sampled)) {
            return {};
        }
    }
    // Every line high: a card with idle inputs, or nothing at all. Port A alone drives,
    // as in the Card Check, and only for as long as it takes to read two patterns back.
    const auto answer = [&]() -> card::Refusal {
        if (driver.Out8255(map.control, card::kPortAOutputControl) < 0) {
            return failed(driver, "writing the control word");
        }
        // The patterns are complements, so each bit of port A must hold both a 0 and a 1; a bus
        // stuck at FF already fails on 55.
        for (const std::int16_t pattern : {0x55, 0xAA}) {
            if (driver.Out8255(map[card::Port::A], pattern) < 0) {
                return failed(driver, "writing " + card::hexAddress(map[card::Port::A]));
            }
            const std::int16_t back = driver.In8255(map[card::Port::A]);
            if (!card::isByte(back)) {
                return failed(driver, "reading " + card::hexAddress(map[card::Port::A]));
            }
            if (back != pattern) {
                return card::Refusal::because(
                    "no card answers at " + card::hexText(unsigned(base)) +
                    " hex: every line read high, and port A read back " +
                    card::hexText(unsigned(back), 2) + " after " +
                    card::hexText(unsigned(pattern), 2) +
                    " was written (an empty bus reads FF and keeps nothing)");
            }
        }
        return {};
    };
    const card::Refusal refused = answer();
    // This write runs whatever answer() returned, so port A is not left driving after a failure.
    // An earlier refusal wins over a failure here, since it tells the first cause.
    if (driver.Out8255(map.control, card::kAllInputsControl) < 0 && !refused) {
        return failed(driver, "making every port an input again");
    }
    return refused;
}

} // namespace monitor
