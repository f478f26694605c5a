/*
 * Checks how a list of arguments becomes an action, a simulated flag and an error text. Each table
 * row is parsed once and the three results are compared separately, so one run shows which of them
 * went wrong.
 */
#include "app/command_line.h"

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
// The simulated flag is kept when another option decides the action, as with "--simulated
// --version". Options must match in full, so "--sim" is refused. The error names the first bad
// argument: "-platform", not the "xcb" after it. A lone "-" counts as an argument, not an option.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLine,
    ::testing::Values(LineCase{{}, A::Run, false, ""}, LineCase{{"--simulated"}, A::Run, true, ""},
                      LineCase{{"--help"}, A::Help, false, ""},
                      LineCase{{"-h"}, A::Help, false, ""},
                      LineCase{{"--simulated", "--version"}, A::Version, true, ""},
                      LineCase{{"--sim"}, A::Error, false, "unknown option '--sim'"},
                      LineCase{{"-platform", "xcb"}, A::Error, false, "unknown option '-platform'"},
                      LineCase{{"300"}, A::Error, false, "unexpected argument '300'"},
                      LineCase{{"-"}, A::Error, false, "unexpected argument '-'"}));

} // namespace
