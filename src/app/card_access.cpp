/*
 * Takes the card's lock before loading the driver library, so a refused lock ends the attempt
 * first; an empty result means success.
 */
#include "app/card_access.h"

#include "platform/card_lock.h"
#include "platform/library_driver.h"

std::string takeCard(platform::CardLock& lock, platform::LibraryDriver& library,
                     const std::string& instead) {
    if (std::string refused = lock.acquire(); !refused.empty()) {
        return refused;
    }
    if (!library.load()) {
        return "no card driver library could be loaded (" + library.loadError() + "); " + instead;
    }
    return {};
}
