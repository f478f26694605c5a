#pragma once

#include "card/refusal.h"

#include <string>

namespace driver {
class CardLock;
class LibraryDriver;
} // namespace driver

// Takes the real card for this process, for the windows and commands that never fall back
// to the simulated card: the card's lock first, so that a second tester loads and touches
// nothing, then the driver library. Refused when the card is not this process's, a
// missing library's reason ending in instead, which says how to practise without one.
card::Refusal takeCard(driver::CardLock& lock, driver::LibraryDriver& library,
                       const std::string& instead);
