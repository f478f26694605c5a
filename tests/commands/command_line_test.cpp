/*
 * Checks how a list of arguments is parsed into a CommandLine and what each help topic prints. A
 * table of argument lists goes through one parameterized test that compares the action, the
 * windows' settings, the error text and the help topic. Separate tests then read the values that
 * check and monitor lines carry, each in its own part of the result, and the defaults left where
 * an option is absent. Error texts are compared whole, so a change of wording in the parser has to
 * be made here as well. The last test looks for fixed pieces of the help texts and measures the
 * width of their lines.
 */
#include "commands/command_line.h"

#include <gtest/gtest.h>

namespace {

// One command line and what parsing it must give. The last two fields have defaults, so a row may
// stop after the error text and then expects the Main window and the Program topic.
struct LineCase {
    std::vector<std::string> arguments;
    CommandLine::Action action;
    // Stays false for a subcommand even when --simulated is given: {"check", "--simulated"}
    // expects false here because the flag lands in line.check.simulated, while a bare
    // {"--simulated"} expects true.
    bool simulated; // the windows'
    // Compared whatever the action is, so the empty string in an accepted row also requires that
    // parsing left no message behind.
    const char* error;
    // Ignored in rows that expect Error, so the default there says nothing about what the parser
    // leaves in the window.
    WindowCommand::Window window = WindowCommand::Window::Main;
    // Compared in Error rows too: a refused check line is expected to leave the topic at Program,
    // and only a help request after the subcommand moves it, as {"check", "--help"} does to Check.
    CommandLine::Topic help = CommandLine::Topic::Program;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LineCase. A failing row is then shown as the command line it stands for, not as raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) {
    for (const auto& a : c.arguments) {
        *os << a << ' ';
    }
}

// Carries no state of its own; it exists to tie the rows of the table to the test body below.
class ParseCommandLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParseCommandLine, ReadsOnlyItsOwnOptions) {
    const CommandLine line = parseCommandLine(GetParam().arguments);
    EXPECT_EQ(line.action, GetParam().action);
    EXPECT_EQ(line.windows.simulated, GetParam().simulated);
    EXPECT_EQ(line.error, GetParam().error);
    // A refused line has no window to open, so its window is left unpinned. The row with both
    // --check and --monitor depends on this: it expects an error, and its default Main is never
    // compared.
    if (line.action != CommandLine::Action::Error) {
        EXPECT_EQ(line.windows.window, GetParam().window);
    }
    EXPECT_EQ(line.help, GetParam().help);
}

using A = CommandLine::Action;
using W = WindowCommand::Window;
using T = CommandLine::Topic;
// Crossed faults are judged against the plug fitted. With --wiring=A-C and --fitted A-B,
// crossed:A3,B3 is refused as two ends of one A-B wire. crossed:A4,C4 passes with the default
// A-B,CL-CH, where the lines lie on different wires, but not with A-B alone, where C4 is in no
// cable. File names are compared past a leading ./, so ./s.html and s.html collide. A separate
// value that looks like a known option, such as -h, counts as a forgotten value, while --K-1 is
// accepted as a serial.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLine,
    ::testing::Values(
        LineCase{{}, A::Run, false, ""}, LineCase{{"--simulated"}, A::Run, true, ""},
        LineCase{{"--help"}, A::Help, false, ""}, LineCase{{"-h"}, A::Help, false, ""},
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
                 "--fault works only with --simulated: add it"},
        LineCase{{"check", "--simulated", "--fault", "melted:A1"},
                 A::Error,
                 false,
                 "--fault: unknown fault 'melted:A1' (known: stuck-low, "
                 "stuck-high, short, crossed, open, no-card, dead-port, output-stuck-low, "
                 "output-stuck-high, slow, slow-short, intermittent, latches-kept, "
                 "echoing-bus)"},
        LineCase{{"check", "--simulated", "--fault", "dead-port:A3"},
                 A::Error,
                 false,
                 "--fault: fault 'dead-port:A3' needs a port, as in dead-port:A"},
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
        LineCase{{"--check", "--simulated"}, A::Run, true, "", W::Check},
        LineCase{{"--monitor"}, A::Run, false, "", W::Monitor},
        LineCase{{"--check", "--monitor"},
                 A::Error,
                 false,
                 "--check and --monitor cannot be given together"},
        LineCase{{"--simulated=yes"}, A::Error, false, "--simulated takes no value"},
        LineCase{{"check", "--help"}, A::Help, false, "", W::Main, T::Check},
        LineCase{{"monitor", "-h"}, A::Help, false, "", W::Main, T::Monitor},
        LineCase{{"check", "--version"}, A::Error, false, "unknown option '--version'"},
        LineCase{{"check", "--base", "3100"},
                 A::Error,
                 false,
                 "--base takes a card address from 300 to 31F hex, not '3100'"},
        LineCase{{"check", "--base", "30"},
                 A::Error,
                 false,
                 "--base takes a card address from 300 to 31F hex, not '30'"},
        LineCase{{"check", "--simulated", "--fault", "short:A1,A1"},
                 A::Error,
                 false,
                 "--fault: fault 'short:A1,A1' needs two different pins"},
        LineCase{{"check", "--simulated", "--fault=crossed:A0,A0"},
                 A::Error,
                 false,
                 "--fault: fault 'crossed:A0,A0' needs two different pins"},
        // A crossed fault swaps two wires of the plug fitted, whichever order the options
        // come in: one wire's two ends, or a line in no cable, have nothing to swap.
        LineCase{{"check", "--simulated", "--fault", "crossed:A0,B0"},
                 A::Error,
                 false,
                 "--fault: fault 'crossed:A0,B0' names the two ends of one wire of the plug "
                 "A-B,CL-CH: crossing them changes nothing; name two lines on the same side, "
                 "as in crossed:A4,A5"},
        LineCase{{"check", "--simulated", "--fault", "crossed:C6,C2"},
                 A::Error,
                 false,
                 "--fault: fault 'crossed:C6,C2' names the two ends of one wire of the plug "
                 "A-B,CL-CH: crossing them changes nothing; name two lines on the same side, "
                 "as in crossed:A4,A5"},
        LineCase{{"check", "--simulated", "--fault", "crossed:A3,C3", "--wiring", "A-C"},
                 A::Error,
                 false,
                 "--fault: fault 'crossed:A3,C3' names the two ends of one wire of the plug "
                 "A-C: crossing them changes nothing; name two lines on the same side, as in "
                 "crossed:A4,A5"},
        LineCase{
            {"check", "--simulated", "--wiring=A-C", "--fitted", "A-B", "--fault", "crossed:A3,B3"},
            A::Error,
            false,
            "--fault: fault 'crossed:A3,B3' names the two ends of one wire of the plug "
            "A-B: crossing them changes nothing; name two lines on the same side, as in "
            "crossed:A4,A5"},
        LineCase{{"check", "--simulated", "--wiring", "A-B", "--fault", "crossed:A4,C4"},
                 A::Error,
                 false,
                 "--fault: fault 'crossed:A4,C4' needs two wired lines: C4 is in no cable of "
                 "the plug A-B"},
        LineCase{{"check", "--simulated", "--fitted", "none", "--fault", "crossed:A4,A5"},
                 A::Error,
                 false,
                 "--fault: fault 'crossed:A4,A5' needs two wired lines: no plug is fitted"},
        LineCase{{"check", "--simulated", "--fault", "crossed:A0,B1"}, A::Check, false, ""},
        LineCase{{"check", "--simulated", "--fault", "crossed:A4,C4"}, A::Check, false, ""},
        LineCase{{"check", "--simulated", "--wiring", "auto", "--fault", "crossed:A4,A5"},
                 A::Check,
                 false,
                 ""},
        LineCase{{"check", "--simulated", "--fault", "stuck-low:A3,A4"},
                 A::Error,
                 false,
                 "--fault: fault 'stuck-low:A3,A4' needs one pin, as in "
                 "stuck-low:A3"},
        LineCase{{"check", "--json="}, A::Error, false, "--json needs a value, not an empty one"},
        LineCase{
            {"check", "--serial", ""}, A::Error, false, "--serial needs a value, not an empty one"},
        LineCase{{"check", "--json", "x", "--junit", "x"},
                 A::Error,
                 false,
                 "--json and --junit name the same file"},
        LineCase{{"check", "--json", "./s.html", "--report", "s.html"},
                 A::Error,
                 false,
                 "--json and --report name the same file"},
        LineCase{{"check", "--json", "-", "--junit", "-"},
                 A::Error,
                 false,
                 "--json and --junit cannot both go to standard output"},
        LineCase{{"check", "--json", "-", "--junit", "j.xml"}, A::Check, false, ""},
        LineCase{{"monitor", "--vcd", "./f", "--csv", "f"},
                 A::Error,
                 false,
                 "--vcd and --csv name the same file"},
        LineCase{{"monitor", "--vcd", "-"},
                 A::Error,
                 false,
                 "--vcd cannot go to standard output; name a file"},
        LineCase{{"monitor", "--duration", "0x10"},
                 A::Error,
                 false,
                 "--duration takes seconds in decimal, more than 0, not '0x10'"},
        LineCase{{"monitor", "--duration", "1e3"},
                 A::Error,
                 false,
                 "--duration takes seconds in decimal, more than 0, not '1e3'"},
        LineCase{{"monitor", "--duration", "inf"},
                 A::Error,
                 false,
                 "--duration takes seconds in decimal, more than 0, not 'inf'"},
        LineCase{{"monitor", "--duration", "0"},
                 A::Error,
                 false,
                 "--duration takes seconds in decimal, more than 0, not '0'"},
        LineCase{{"monitor", "--period-us", "0x64"},
                 A::Error,
                 false,
                 "--period-us takes microseconds from 100 to 500000, not '0x64'"},
        LineCase{{"monitor", "--square", "A0:100"},
                 A::Error,
                 false,
                 "--square works only with --simulated: add it"},
        // An option with a value given twice would lose the first without a word.
        LineCase{{"check", "--json", "a.json", "--json", "b.json"},
                 A::Error,
                 false,
                 "--json is given twice ('a.json' and 'b.json'): give it once"},
        LineCase{{"check", "--base", "300", "--base=310"},
                 A::Error,
                 false,
                 "--base is given twice ('300' and '310'): give it once"},
        LineCase{{"monitor", "--vcd", "m.vcd", "--vcd", "n.vcd"},
                 A::Error,
                 false,
                 "--vcd is given twice ('m.vcd' and 'n.vcd'): give it once"},
        LineCase{{"check", "--simulated", "--fault", "open:A6", "--fault", "open:A7"},
                 A::Check,
                 false,
                 ""},
        LineCase{{"check", "--simulated", "--simulated"}, A::Check, false, ""},
        // A value forgotten takes the next option for it: a file named --simulated, and the
        // real card checked instead of the simulated one.
        LineCase{{"check", "--json", "--simulated"},
                 A::Error,
                 false,
                 "--json needs a value, not the option '--simulated' (--json=--simulated "
                 "gives it that value)"},
        LineCase{{"check", "--serial", "-h"},
                 A::Error,
                 false,
                 "--serial needs a value, not the option '-h' (--serial=-h gives it that "
                 "value)"},
        LineCase{{"check", "--serial=--json"}, A::Check, false, ""},
        LineCase{{"check", "--serial", "--K-1"}, A::Check, false, ""}));

// What the check's options carry into the run.
TEST(ParseCheckCommand, ReadsEveryOption) {
    // Mixes both spellings of a value, "--base 31f" and "--wiring=A-C", and gives --fault once in
    // each, so neither form can break unnoticed.
    const CommandLine line =
        parseCommandLine({"check",    "--base",      "31f",     "--wiring=A-C", "--serial",
                          "SN 7",     "--operator",  "Bo",      "--json",       "-",
                          "--report", "r.html",      "--junit", "j.xml",        "--settle-us",
                          "2500",     "--simulated", "--fault", "short:A1,C2",  "--fault=no-card"});
    // Stops here if the line was refused; the comparisons below would otherwise fail one by one
    // without showing the parser's own message.
    ASSERT_EQ(line.action, CommandLine::Action::Check) << line.error;
    const CheckCommand& c = line.check;
    // The digits are read as hex without a prefix and in either case. 31F is also the last address
    // the option takes, so this covers the upper edge of the range.
    EXPECT_EQ(c.base, 0x31F);
    // Must hold before the arrow on the next line, since wiring can be empty, as it is after
    // --wiring auto.
    ASSERT_TRUE(c.wiring);
    EXPECT_EQ(c.wiring->names(), std::vector<std::string>{"A-C"}) << "the plug as parsed";
    EXPECT_EQ(c.serial, "SN 7");
    EXPECT_EQ(c.operatorName, "Bo");
    // The dash is kept as typed. It means standard output, which is why the table refuses it for
    // --json and --junit together.
    EXPECT_EQ(c.json, "-");
    EXPECT_EQ(c.report, "r.html");
    EXPECT_EQ(c.junit, "j.xml");
    EXPECT_EQ(c.settleMicroseconds, 2500);
    EXPECT_TRUE(c.simulated);
    using Kind = simulated::SimulatedCard::FaultKind;
    // Two --fault options add up instead of being refused as given twice, unlike --json or --base.
    // The size is asserted first because the next lines index both entries.
    ASSERT_EQ(c.faults.size(), 2u);
    // Lines are numbered through the ports, eight to each: A1 is 0 * 8 + 1 = 1 and C2 is 2 * 8 + 2
    // = 18. The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(c.faults[0], (simulated::SimulatedCard::Fault{Kind::Short, 1, 18}));
    // no-card takes no pin, so only its kind is compared and the line numbers it carries are left
    // open.
    EXPECT_EQ(c.faults[1].kind, Kind::NoCard);
    // From here on come options the command line above did not give, which must keep their
    // defaults.
    EXPECT_EQ(c.repeat, 1);
    EXPECT_TRUE(c.reportDir.empty());
    EXPECT_FALSE(c.fitted);
}

// Covers what the test above leaves at its default: repeat, report folder and fitted plug, and a
// wiring of auto.
TEST(ParseCheckCommand, ReadsTheProbesAndTheFilingsOptions) {
    const CommandLine line =
        parseCommandLine({"check", "--wiring", "auto", "--repeat=7", "--report-dir", "cards",
                          "--simulated", "--fitted", "B-C"});
    ASSERT_EQ(line.action, CommandLine::Action::Check) << line.error;
    // An empty wiring is the mark of auto. Leaving --wiring out is something else: it gives the
    // usual plug, as the test of the defaults shows.
    EXPECT_FALSE(line.check.wiring) << "auto: the plug the probe finds";
    EXPECT_EQ(line.check.repeat, 7);
    EXPECT_EQ(line.check.reportDir, "cards");
    ASSERT_TRUE(line.check.fitted);
    EXPECT_EQ(line.check.fitted->text(), "B-C");
    // fitted has three states to keep apart: absent when the option is not given, present but
    // empty for none, and present with cables for a list such as B-C.
    const CommandLine none = parseCommandLine({"check", "--simulated", "--fitted=none"});
    ASSERT_TRUE(none.check.fitted);
    EXPECT_TRUE(none.check.fitted->empty());
    // 0 and 1001 lie just outside the runs allowed, so an off-by-one at either end shows up.
    // "Auto" with a capital is looked up as a cable name and refused, because the word is matched
    // by case.
    for (const auto& [arguments, error] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"check", "--repeat", "0"}, "--repeat takes runs from 1 to 1000, not '0'"},
             {{"check", "--repeat", "1001"}, "--repeat takes runs from 1 to 1000, not '1001'"},
             {{"check", "--fitted", "A-B"}, "--fitted works only with --simulated: add it"},
             {{"check", "--simulated", "--fitted", "A-D"},
              "--fitted: unknown cable 'A-D' (known: A-B, A-C, B-C, CL-CH)"},
             {{"check", "--wiring", "Auto"},
              "--wiring: unknown cable 'Auto' (known: A-B, A-C, B-C, CL-CH)"}}) {
        // In these rows the last argument is the value being refused, so printing arguments.back()
        // is enough to tell which row failed.
        const CommandLine refused = parseCommandLine(arguments);
        EXPECT_EQ(refused.action, CommandLine::Action::Error) << arguments.back();
        EXPECT_EQ(refused.error, error);
    }
}

// What the monitor's options carry into the run.
TEST(ParseMonitorCommand, ReadsEveryOption) {
    // The base, 301, is not the first address of the range: an address inside it is taken as given
    // and not rounded down to 300.
    const CommandLine line = parseCommandLine(
        {"monitor", "--base=301", "--inputs", "C,A", "--period-us", "250", "--duration", "0.25",
         "--vcd", "m.vcd", "--csv=m.csv", "--simulated", "--square", "B2:2000"});
    ASSERT_EQ(line.action, CommandLine::Action::Monitor) << line.error;
    const MonitorCommand& m = line.monitor;
    EXPECT_EQ(m.base, 0x301);
    // Indexed by port in the order A, B, C, whatever order the option lists them in: "C,A" sets
    // the first and the last entry and leaves B off.
    EXPECT_EQ(m.sampledPorts, (std::array<bool, 3>{true, false, true}));
    EXPECT_EQ(m.periodUs, 250);
    // A fraction of a second is allowed, though only in plain decimal; the table refuses 1e3 and
    // 0x10.
    EXPECT_DOUBLE_EQ(m.durationSeconds, 0.25);
    EXPECT_EQ(m.vcd, "m.vcd");
    EXPECT_EQ(m.csv, "m.csv");
    EXPECT_TRUE(m.simulated);
    EXPECT_EQ(m.squareLine, 10);
    EXPECT_EQ(m.squarePeriodUs, 2000);
}

// The defaults, where no option is given.
TEST(ParseCheckCommand, DefaultsToTheUsualPlugAtTheFirstBase) {
    const CommandLine line = parseCommandLine({"check"});
    ASSERT_EQ(line.action, CommandLine::Action::Check) << line.error;
    EXPECT_EQ(line.check.base, card::kFirstBase);
    ASSERT_TRUE(line.check.wiring);
    // The usual plug is two cables, and names() must give them in this order. It is the plug the
    // table's crossed:A0,B0 row names in its message.
    EXPECT_EQ(line.check.wiring->names(), (std::vector<std::string>{"A-B", "CL-CH"}));
    EXPECT_EQ(line.check.repeat, 1);
    EXPECT_EQ(line.check.settleMicroseconds, 100);
    // True only for the first of the three lines tried here: a plain check needs the card, a
    // simulated one does not, and neither does a request for help.
    EXPECT_TRUE(line.wantsRealCard());
    EXPECT_FALSE(parseCommandLine({"check", "--simulated"}).wantsRealCard());
    EXPECT_FALSE(parseCommandLine({"--help"}).wantsRealCard());
}

// Each subcommand's help is its own: its synopsis and its options, not the others'.
TEST(HelpText, EachSubcommandHasItsOwn) {
    const std::string check = helpText("korvix-card-tester", CommandLine::Topic::Check);
    const std::string monitor = helpText("korvix-card-tester", CommandLine::Topic::Monitor);
    const std::string program = helpText("korvix-card-tester", CommandLine::Topic::Program);
    // rfind with position 0 can match only at the very start, so a result of 0 means the text
    // begins with this synopsis; a match further down would not count.
    EXPECT_EQ(check.rfind("Usage: korvix-card-tester check [--base HEX]", 0), 0u) << check;
    // The two leading spaces pick out the option's own entry in the list; in the synopsis the same
    // words follow a bracket.
    EXPECT_NE(check.find("  --fault KIND:PIN[,PIN]"), std::string::npos) << check;
    EXPECT_EQ(check.find("--period-us"), std::string::npos) << check;
    EXPECT_EQ(monitor.rfind("Usage: korvix-card-tester monitor [--base HEX]", 0), 0u) << monitor;
    EXPECT_EQ(monitor.find("--fault"), std::string::npos) << monitor;
    // Seven spaces, the width of "Usage: ", so the program's further synopses line up under the
    // first.
    EXPECT_NE(program.find("       korvix-card-tester monitor [--base HEX]"), std::string::npos)
        << program;
    // The brackets nest because --fitted and --fault are accepted only together with --simulated;
    // the dots say that --fault may be repeated.
    EXPECT_NE(program.find("[--simulated [--fitted LIST|none] [--fault KIND:PIN[,PIN]]...]"),
              std::string::npos)
        << program;
    EXPECT_NE(program.find("[--check | --monitor]"), std::string::npos) << program;
    EXPECT_NE(program.find("       korvix-card-tester --help | --version\n"), std::string::npos);
    // Walks each text line by line, from one newline to the next.
    for (const std::string& text : {check, monitor, program}) {
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = text.find('\n', at);
            // Counts the characters before the newline, so a line of exactly 80 passes and one of
            // 81 fails.
            EXPECT_LE(end - at, 80u)
                << "a line wider than 80 columns: " << text.substr(at, end - at);
            at = end + 1;
        }
    }
}

} // namespace
