#pragma once

#include <string>

namespace driver {
class CardLock;
class LibraryDriver;
} // namespace driver

// Takes the real card for this process, for the windows and commands that never fall back
// to the simulated card: the card's lock first, so that a second tester loads and touches
// nothing, then the driver library. Empty when the card is this process's; else why not,
// a missing library's reason ending in instead, which says how to practise without one.
std::string takeCard(driver::CardLock& lock, driver::LibraryDriver& library,
                     const std::string& instead);
