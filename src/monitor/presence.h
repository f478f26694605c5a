#pragma once

#include "card/port_driver.h"
#include "card/refusal.h"

#include <cstdint>

namespace monitor {

// Whether a card answers at base, for a monitor that has just made every port an input
// (9B hex). Any sampled line read low proves it, driving nothing: an empty bus reads FF.
// Only when every sampled line reads high does it look as the Card Check does: port A an
// output for the time of four calls, 55 and AA written and read back, then every port an
// input again. Refused, saying what was read, when nothing answers.
card::Refusal checkPresence(card::PortDriver& driver, std::int16_t base, std::uint32_t sampled);

} // namespace monitor
