// The driver library's own rules, against a port space in memory: no test here touches a
// real I/O port.
#include "lib8255/card_ports.h"

#include "support/case_names.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

namespace {

// An in-memory port space stands in for the PortIo under CardPorts, and the tests judge the driver
// by the calls that reach it. Requests, port accesses and capability drops go into one ordered
// log, while the const queries leave no trace, so whole logs can be compared exactly. A test sets
// the fake's fields before the first card call, since that call settles whether access is granted
// and later calls reuse the answer. The parameterised tables cover the grounds for refusal: the
// kernel's error, lockdown, the architecture and ranges already claimed by other drivers.
class FakePortIo final : public lib8255::PortIo {
public:
    bool hasPortInstructions() const override { return x86; }
    std::string architecture() const override { return x86 ? "x86_64" : "aarch64"; }
    int requestPorts(unsigned first, unsigned count) override {
        // Logged before the answer is given, so a refused request still shows up in the trace.
        log.push_back("request " + std::to_string(first) + "+" + std::to_string(count));
        return refuse;
    }
    void out(unsigned port, std::uint8_t value) override {
        log.push_back("out " + std::to_string(port));
        ports[port] = value;
    }
    std::uint8_t in(unsigned port) override {
        log.push_back("in " + std::to_string(port));
        // A port never written reads 0xFF. The count check also keeps operator[] from inserting a
        // zero entry for it.
        return ports.count(port) ? ports[port] : 0xFF;
    }
    bool hasRawIoCapability() const override { return capability; }
    void dropRawIoCapability() override {
        log.push_back("drop");
        capability = false;
    }
    std::string lockdownMode() const override { return lockdown; }
    std::string ioports() const override { return claims; }

    bool x86 = true;
    // What requestPorts returns: 0 grants the ports, an errno value such as EPERM refuses them.
    int refuse = 0;
    bool capability = true;
    std::string lockdown = "none";
    // The PCI Bus line encloses the card's window and must not count as a claim. The other ranges
    // end below 0x300, so the default table leaves the card free.
    std::string claims =
        "0000-0cf7 : PCI Bus 0000:00\n  0000-001f : dma1\n  0060-0060 : keyboard\n";
    std::map<unsigned, std::uint8_t> ports;
    std::vector<std::string> log;
};

TEST(CardPorts, AsksForTheCardsWindowOnceAtTheFirstCallThenDropsTheCapability) {
    FakePortIo io;
    lib8255::CardPorts card(io);
    EXPECT_TRUE(io.log.empty());
    EXPECT_EQ(card.write(0x303, 0x89), 0);
    // Only the low byte reaches the port: 0x1A5 is stored as 0xA5, which the next read returns.
    EXPECT_EQ(card.write(0x300, 0x1A5), 0);
    EXPECT_EQ(card.read(0x300), 0xA5);
    // Port numbers are logged in decimal: 768 is 0x300, and 35 ports from there end at 802, or
    // 0x322. The drop has to come after the grant and before the first port access.
    EXPECT_EQ(io.log,
              (std::vector<std::string>{"request 768+35", "drop", "out 771", "out 768", "in 768"}));
    EXPECT_FALSE(io.capability);
    EXPECT_EQ(io.ports[0x303], 0x89);
}

TEST(CardPorts, RefusesEveryAddressOutsideTheWindowWithoutAskingTheKernel) {
    // 0x2FF and 0x323 sit one step outside each edge. -1 checks that a negative 16-bit address is
    // refused rather than wrapped to a high port.
    for (const std::int16_t port : {0, 0x2FF, 0x323, 0x3F8, -1}) {
        FakePortIo io;
        lib8255::CardPorts card(io);
        EXPECT_EQ(card.read(port), lib8255::CardPorts::kFailure) << port;
        EXPECT_EQ(card.write(port, 1), lib8255::CardPorts::kFailure) << port;
        EXPECT_TRUE(io.log.empty()) << "port " << port << " reached the kernel or the bus";
        EXPECT_NE(card.lastError().find("outside the card's window"), std::string::npos);
    }
}

struct GrantFailure {
    const char* name;
    bool x86;
    int refuse;
    bool capability;
    const char* lockdown;
    // A fragment that lastError must contain, not the whole message.
    const char* says;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of the struct's raw bytes.
void PrintTo(const GrantFailure& c, std::ostream* os) {
    *os << c.name;
}

class CardPortsGrant : public ::testing::TestWithParam<GrantFailure> {};

TEST_P(CardPortsGrant, ExplainsTheReasonAndKeepsFailingWithoutAskingAgain) {
    const GrantFailure& c = GetParam();
    FakePortIo io;
    io.x86 = c.x86;
    io.refuse = c.refuse;
    io.capability = c.capability;
    io.lockdown = c.lockdown;
    lib8255::CardPorts card(io);

    EXPECT_EQ(card.write(0x303, 0x80), lib8255::CardPorts::kFailure);
    EXPECT_NE(card.lastError().find(c.says), std::string::npos) << card.lastError();
    // The first call's log differs by case, as without x86 no request is made, so the second call
    // is compared with this snapshot rather than a fixed list.
    const std::vector<std::string> afterFirst = io.log;
    EXPECT_EQ(card.read(0x300), lib8255::CardPorts::kFailure);
    EXPECT_EQ(io.log, afterFirst) << "the kernel is asked once only, and no port touched";
    // A refusal gives up the capability too, not just a grant.
    EXPECT_FALSE(io.capability);
}

// EPERM alone doesn't choose the message: with lockdown active, the lockdown text wins even when
// the capability is also missing. ENOSYS has wording of its own, while EINVAL shows the system's
// error text.
INSTANTIATE_TEST_SUITE_P(
    Reasons, CardPortsGrant,
    ::testing::Values(
        GrantFailure{"no capability", true, EPERM, false, "none", "lacks the CAP_SYS_RAWIO"},
        GrantFailure{"lockdown", true, EPERM, true, "integrity", "locked down (integrity"},
        GrantFailure{"lockdown, even without capability", true, EPERM, false, "confidentiality",
                     "refuses port access even to root"},
        GrantFailure{"other error", true, EINVAL, true, "none", "Invalid argument"},
        GrantFailure{"no port permissions in the kernel", true, ENOSYS, true, "none",
                     "no support for I/O port permissions"},
        GrantFailure{"not x86", false, 0, true, "", "aarch64"}),
    testing_support::CaseName());

// 0x322 is the control register of a card jumpered at 31F, the window's last address.
TEST(CardPorts, BothEdgesOfTheWindowReachTheCard) {
    for (const unsigned port : {0x300u, 0x322u}) {
        FakePortIo io;
        lib8255::CardPorts card(io);
        const auto address = static_cast<std::int16_t>(port);
        EXPECT_EQ(card.write(address, 0x5A), 0) << card.lastError();
        EXPECT_EQ(card.read(address), 0x5A) << card.lastError();
        // The request covers the full window whichever port is used first. The fake is new for
        // each address, so both passes expect a request.
        EXPECT_EQ(io.log,
                  (std::vector<std::string>{"request 768+35", "drop", "out " + std::to_string(port),
                                            "in " + std::to_string(port)}));
    }
}

TEST(CardPorts, AsksAtLoadOnlyWhileTheCapabilityIsInForce) {
    FakePortIo privileged;
    lib8255::CardPorts early(privileged);
    early.askIfPrivileged();
    EXPECT_EQ(privileged.log, (std::vector<std::string>{"request 768+35", "drop"}));
    EXPECT_FALSE(privileged.capability) << "given up right after the grant";
    EXPECT_EQ(early.write(0x300, 7), 0) << early.lastError();
    // Three entries: the request and drop from askIfPrivileged, then this write's own out.
    EXPECT_EQ(privileged.log.size(), 3u) << "the kernel is not asked a second time";

    FakePortIo plain;
    plain.capability = false;
    plain.refuse = EPERM;
    lib8255::CardPorts late(plain);
    late.askIfPrivileged();
    // The skipped ask leaves no drop in the log either. The refusal surfaces at the first write,
    // with the setcap advice.
    EXPECT_TRUE(plain.log.empty()) << "nothing asked at load without the capability";
    EXPECT_EQ(late.write(0x300, 7), lib8255::CardPorts::kFailure);
    EXPECT_NE(late.lastError().find("setcap cap_sys_rawio+p "), std::string::npos)
        << late.lastError();
}

struct ClaimCase {
    const char* name;
    const char* table;
    const char* claim; // the line named, or empty when the ports are free
    bool unreadable;   // the table shows no address: granted, and the driver says so
};

void PrintTo(const ClaimCase& c, std::ostream* os) {
    *os << c.name;
}

class CardPortsClaims : public ::testing::TestWithParam<ClaimCase> {};

// A kernel driver on any port of the window: the kernel is not asked and nothing is touched.
TEST_P(CardPortsClaims, RefusesPortsAKernelDriverHolds) {
    FakePortIo io;
    io.claims = GetParam().table;
    lib8255::CardPorts card(io);
    const std::int16_t status = card.write(0x300, 1);
    if (*GetParam().claim) {
        EXPECT_EQ(status, lib8255::CardPorts::kFailure);
        EXPECT_NE(card.lastError().find("given ports of the card's window 0x300-0x322 to a driver"),
                  std::string::npos)
            << card.lastError();
        // The opening bracket directly before the claim shows that the table line's indentation is
        // stripped before it is quoted.
        EXPECT_NE(card.lastError().find(std::string("(") + GetParam().claim + " in /proc/ioports)"),
                  std::string::npos);
        // The claim is found before any request, yet the capability is still dropped.
        EXPECT_EQ(io.log, std::vector<std::string>{"drop"});
    } else {
        EXPECT_EQ(status, 0) << card.lastError();
        if (GetParam().unreadable) {
            // The write succeeded, so text in lastError doesn't by itself mean failure; here it
            // carries a warning.
            EXPECT_NE(card.lastError().find("kernel claims could not be read"), std::string::npos)
                << card.lastError();
        } else {
            EXPECT_EQ(card.lastError(), "") << "a table that was read leaves nothing to say";
        }
    }
}

// Overlap is inclusive: 0322-0330 shares just port 0x322 and blocks the card, while 0323-0330
// starts one past it and doesn't. Addresses alone don't decide, since the PCI Bus and pnp ranges
// overlap the window and are passed over, but 0200-03ff held by another name is a claim.
INSTANTIATE_TEST_SUITE_P(
    Tables, CardPortsClaims,
    ::testing::Values(
        ClaimCase{"inside the window", "0000-0cf7 : PCI Bus\n  0310-0317 : comedi\n",
                  "0310-0317 : comedi", false},
        ClaimCase{"over the last register", "  02f8-02ff : serial\n  0322-0330 : other\n",
                  "0322-0330 : other", false},
        ClaimCase{"around the window", "  0200-03ff : wide\n", "0200-03ff : wide", false},
        ClaimCase{"a bus window and a firmware reservation around it",
                  "0000-0cf7 : PCI Bus 0000:00\n  0300-031f : pnp 00:0b\n", "", false},
        ClaimCase{"on either side", "  02f8-02ff : serial\n  0323-0330 : after\n", "", false},
        ClaimCase{"addresses hidden from this reader", "0000-0000 : PCI Bus\n  0000-0000 : x\n", "",
                  true},
        ClaimCase{"empty", "", "", true}),
    testing_support::CaseName());

TEST(CardPorts, NotX86NeverIssuesAPortInstruction) {
    FakePortIo io;
    io.x86 = false;
    lib8255::CardPorts card(io);
    card.read(0x300);
    card.write(0x300, 1);
    // Two calls leave a single drop: the first settles the refusal, and the second repeats it
    // without a request or a port access.
    EXPECT_EQ(io.log, std::vector<std::string>{"drop"});
}

} // namespace
