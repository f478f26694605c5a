#include "commands/command_line.h"

#include <gtest/gtest.h>

namespace {

struct LineCase {
    std::vector<std::string> arguments;
    CommandLine::Action action;
    bool simulated;
    const char* error;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    for (const auto& a : c.arguments) {
        *os << a << ' ';
    }
}

class ParseCommandLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParseCommandLine, ReadsOnlyItsOwnOptions) {
    const CommandLine line = parseCommandLine(GetParam().arguments);
    EXPECT_EQ(line.action, GetParam().action);
    EXPECT_EQ(line.simulated, GetParam().simulated);
    EXPECT_EQ(line.error, GetParam().error);
}

using A = CommandLine::Action;
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLine,
    ::testing::Values(LineCase{{}, A::Run, false, ""}, LineCase{{"--simulated"}, A::Run, true, ""},
                      LineCase{{"--help"}, A::Help, false, ""},
                      LineCase{{"-h"}, A::Help, false, ""},
                      LineCase{{"--simulated", "--version"}, A::Version, true, ""},
                      LineCase{{"--sim"}, A::Error, false, "unknown option '--sim'"},
                      LineCase{{"-platform", "xcb"}, A::Error, false, "unknown option '-platform'"},
                      LineCase{{"300"}, A::Error, false, "unexpected argument '300'"},
                      LineCase{{"-"}, A::Error, false, "unexpected argument '-'"},
                      LineCase{{"check", "--simulated"}, A::Check, false, ""},
                      LineCase{{"check", "--base"}, A::Error, false, "--base needs a value"},
                      LineCase{{"check", "--base=3a0"},
                               A::Error,
                               false,
                               "--base takes a card address from 300 to 31F hex, not '3a0'"},
                      LineCase{{"check", "--fault", "open:A6"},
                               A::Error,
                               false,
                               "--fault is for the simulated card only: add --simulated"},
                      LineCase{{"check", "--simulated", "--fault", "melted:A1"},
                               A::Error,
                               false,
                               "--fault: unknown fault 'melted:A1' (known: stuck-low, "
                               "stuck-high, short, crossed, open, no-card)"},
                      LineCase{{"check", "--simulated", "--fault", "no-card:A1"},
                               A::Error,
                               false,
                               "--fault: fault 'no-card:A1' needs no pin"},
                      LineCase{{"check", "--settle-us", "12x"},
                               A::Error,
                               false,
                               "--settle-us takes microseconds from 0 to 1000000, not '12x'"},
                      LineCase{{"check", "--json", "r.pdf", "--report", "r.pdf"},
                               A::Error,
                               false,
                               "--json and --report name the same file"},
                      LineCase{{"--check", "--simulated"}, A::Run, true, ""}));

// What the check's options carry into the run.
TEST(ParseCheckCommand, ReadsEveryOption) {
    const CommandLine line =
        parseCommandLine({"check",    "--base",      "31f",     "--wiring=A-C", "--serial",
                          "SN 7",     "--operator",  "Bo",      "--json",       "-",
                          "--report", "r.html",      "--junit", "j.xml",        "--settle-us",
                          "2500",     "--simulated", "--fault", "short:A1,C2",  "--fault=no-card"});
    ASSERT_EQ(line.action, CommandLine::Action::Check) << line.error;
    const CheckCommand& c = line.check;
    EXPECT_EQ(c.base, 0x31F);
    EXPECT_EQ(c.wiring, "A-C");
    EXPECT_EQ(c.serial, "SN 7");
    EXPECT_EQ(c.operatorName, "Bo");
    EXPECT_EQ(c.json, "-");
    EXPECT_EQ(c.report, "r.html");
    EXPECT_EQ(c.junit, "j.xml");
    EXPECT_EQ(c.settleMicroseconds, 2500);
    EXPECT_TRUE(c.simulated);
    using Kind = simulated::SimulatedCard::FaultKind;
    ASSERT_EQ(c.faults.size(), 2u);
    EXPECT_EQ(c.faults[0], (simulated::SimulatedCard::Fault{Kind::Short, 0, 1, 2, 2}));
    EXPECT_EQ(c.faults[1].kind, Kind::NoCard);
}

} // namespace
