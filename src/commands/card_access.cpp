/*
 * Acquires the lock and then loads the library, stopping at the first failure; a refusal that
 * tests false tells the caller both steps succeeded.
 */
#include "commands/card_access.h"

#include "driver/card_lock.h"
#include "driver/library_driver.h"

card::Refusal takeCard(driver::CardLock& lock, driver::LibraryDriver& library,
                       const std::string& instead) {
    if (card::Refusal refused = lock.acquire()) {
        return refused;
    }
    if (!library.load()) {
        return card::Refusal::because("no card driver library could be loaded (" +
                                      library.loadError() + "); " + instead);
    }
    return {};
}
