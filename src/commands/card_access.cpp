#include "commands/card_access.h"

#include "driver/card_lock.h"
#include "driver/library_driver.h"

std::string takeCard(driver::CardLock& lock, driver::LibraryDriver& library,
                     const std::string& instead) {
    if (std::string refused = lock.acquire(); !refused.empty()) {
        return refused;
    }
    if (!library.load()) {
        return "no card driver library could be loaded (" + library.loadError() + "); " + instead;
    }
    return {};
}
