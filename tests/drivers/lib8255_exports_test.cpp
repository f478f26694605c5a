// The built lib8255.so, through the program's own binding. Only addresses outside the
// card's window are used: the library refuses those before any port instruction. The
// tests may run as root, so the capability is given up before the library is loaded:
// otherwise it would ask the kernel for the card's ports as it loads.
#include "capabilities/raw_io.h"
#include "driver/library_driver.h"

#include <gtest/gtest.h>

TEST(Lib8255, ExportsTheContractAndRefusesAddressesOffTheCard) {
    capabilities::dropRawIo();
    ASSERT_FALSE(capabilities::rawIoPermitted());
    driver::LibraryDriver driver(KORVIX_LIB8255_PATH);
    ASSERT_TRUE(driver.load()) << driver.loadError();
    EXPECT_EQ(driver.In8255(0x100), -1);
    EXPECT_NE(driver.lastFailure().find("Port 0x100 is outside the card's window 0x300-0x322"),
              std::string::npos)
        << driver.lastFailure();
    EXPECT_EQ(driver.Out8255(0x3F8, 0x41), -1) << "the serial port stays untouched";
}
