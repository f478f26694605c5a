/*
 * Turns the program's arguments into a CommandLine and builds the usage and help texts, both from
 * the same three option tables, so a new table entry reaches parsing and help together. The first
 * argument picks the table, and the setters in its entries either store a value in the command or
 * give back a refusal. Rules that span several options, such as a crossed fault against the plug
 * fitted, wait until the whole line has been read. Nothing is printed here: a refusal becomes the
 * Error action with its reason in the result.
 */
#include "commands/command_line.h"

#include "card/address.h"
#include "card/lines.h"
#include "card/plug.h"
#include "card/refusal.h"
#include "commands/options.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace {

using Fault = simulated::SimulatedCard::Fault;
using options::Given;

// The size test comes first because the subtraction is unsigned and would wrap for a text shorter
// than the ending. The match is exact in case, so "run.PDF" does not end with ".pdf".
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Three characters, as the address box takes them: 300 to 31F.
std::optional<std::int16_t> parseBase(const std::string& value) {
    // The length is held to three here, so a spelling such as "0x300" is turned away before the
    // address parser sees it.
    if (value.size() != 3) {
        return std::nullopt;
    }
    return card::parseBaseAddress(std::u16string(value.begin(), value.end()));
}

// A whole number within [low, high], in decimal, and nothing after it.
std::optional<int> parseWhole(const std::string& value, int low, int high) {
    int parsed = 0;
    // from_chars skips no spaces and takes no plus sign, and it reports an empty text or a number
    // too large for int as an error. For "12x" it succeeds but stops at the x, which is why end is
    // compared with the end of the value below.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    if (error != std::errc() || end != value.data() + value.size() || parsed < low ||
        parsed > high) {
        return std::nullopt;
    }
    return parsed;
}

// Seconds in decimal, as 2 or 0.25: no exponent, no hexadecimal, no sign.
std::optional<double> parseSeconds(const std::string& value) {
    double parsed = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed,
                                              std::chars_format::fixed);
    // The fixed format alone still lets through a minus sign, "inf" and "nan", so the characters
    // are checked as well. "1e3" fails on the end test, since the fixed format stops at the e;
    // ".5" and "2." are both taken.
    if (error != std::errc() || end != value.data() + value.size() ||
        value.find_first_not_of("0123456789.") != std::string::npos) {
        return std::nullopt;
    }
    return parsed;
}

// The pointer to member lets one setter serve any command with a base address: the check and the
// monitor both use it. A refused value leaves the field as it was.
template <typename Command> auto setBase(std::int16_t Command::*field) {
    return [field](Command& command, const Given& given) {
        const std::optional<std::int16_t> base = parseBase(given.value);
        if (!base) {
            return card::Refusal::because(std::string(given.name) +
                                          " takes a card address from 300 to 31F hex, not '" +
                                          given.value + "'");
        }
        command.*field = *base;
        return card::Refusal();
    };
}

// Both bounds are themselves allowed, and the refusal quotes them, so the message follows the
// numbers given in the table. The lambda keeps unit as a view, not a copy of its text: pass a
// string literal, or something else that outlives the table.
template <typename Command>
auto setWhole(int Command::*field, int low, int high, std::string_view unit) {
    return [=](Command& command, const Given& given) {
        const std::optional<int> number = parseWhole(given.value, low, high);
        if (!number) {
            return card::Refusal::because(std::string(given.name) + " takes " + std::string(unit) +
                                          " from " + std::to_string(low) + " to " +
                                          std::to_string(high) + ", not '" + given.value + "'");
        }
        command.*field = *number;
        return card::Refusal();
    };
}

// The windows' options.
const options::Table<WindowCommand>& windowOptions() {
    using W = WindowCommand;
    // Makes a setter for each window option, with the window to open fixed when the table is
    // built; the option has no value of its own to read.
    const auto open = [](W::Window window) {
        return [window](W& command, const Given&) {
            command.window = window;
            return card::Refusal();
        };
    };
    // Built on the first call and kept until the program ends, so parsing and help can both hold a
    // reference to the same table.
    static const options::Table<W> table{
        {.name = "--simulated",
         .help = "use the built-in simulated card, even where a\ndriver library is installed",
         .set = options::setSwitch(&W::simulated)},
        {.name = "--check",
         .help = "open the Card Check window instead of the main window",
         .set = open(W::Window::Check),
         .group = "window"},
        {.name = "--monitor",
         .help = "open the Input Monitor window instead of the main window",
         .set = open(W::Window::Monitor),
         .group = "window"},
        options::helpOption<W>(),
        {.name = "--version", .help = "show the version and exit", .asks = options::Asked::Version},
    };
    return table;
}

// Setters run before the whole line is known, so each one judges its own value alone. Anything
// that depends on a second option belongs in parseCommandLine, after the reading.
const options::Table<CheckCommand>& checkOptions() {
    using C = CheckCommand;
    static const options::Table<C> table{
        {.name = "--base",
         .value = "HEX",
         .help = "the card's base address, 300 to 31F (default 300)",
         .set = setBase(&C::base)},
        {.name = "--wiring",
         .value = "LIST|auto",
         .help = "the plug's cables, a comma list of A-B, A-C, B-C and CL-CH\n"
                 "(C0-C4 ... C3-C7); default A-B,CL-CH, the 24-line plug;\n"
                 "auto: the plug the probe finds fitted",
         .set =
             [](C& command, const Given& given) {
                 // An empty wiring is how the check learns that no plug was named: it goes to
                 // CardCheck as it is, and the record starts with no cable names. It differs from
                 // leaving the option out, which keeps whatever the field started with.
                 if (given.value == "auto") {
                     command.wiring.reset();
                     return card::Refusal();
                 }
                 const card::OrRefused<card::Plug> plug = card::Plug::parse(given.value);
                 if (!plug) {
                     return card::Refusal::because(std::string(given.name) + ": " +
                                                   plug.refusal().reason());
                 }
                 command.wiring = *plug;
                 return card::Refusal();
             }},
        {.name = "--serial",
         .value = "TEXT",
         .help = "the card's serial number, for the record",
         .set = options::setText(&C::serial)},
        {.name = "--operator",
         .value = "TEXT",
         .help = "who ran the check, for the record",
         .set = options::setText(&C::operatorName)},
        {.name = "--json",
         .value = "FILE|-",
         .help = "write the result as JSON (- for standard output)",
         .set = options::setOutput(&C::json, true),
         .output = true},
        {.name = "--report",
         .value = "FILE.pdf|FILE.html",
         .help = "write a report to file: PDF (.pdf) or HTML (.html)",
         .set =
             [](C& command, const Given& given) {
                 // Refused while parsing, so a wrong ending counts as a usage error before any
                 // file is opened. The ending matters later too: runCheckCommand looks up the
                 // report format from this same path.
                 if (!endsWith(given.value, ".pdf") && !endsWith(given.value, ".html")) {
                     return card::Refusal::because(std::string(given.name) +
                                                   " takes a file ending .pdf or .html, not '" +
                                                   given.value + "'");
                 }
                 command.report = given.value;
                 return card::Refusal();
             },
         .output = true},
        {.name = "--junit",
         .value = "FILE|-",
         .help = "write JUnit XML, one test case per wired pin\n(- for standard output)",
         .set = options::setOutput(&C::junit, true),
         .output = true},
        {.name = "--settle-us",
         .value = "N",
         .help = "microseconds between writing and reading (default 100)",
         .set = setWhole(&C::settleMicroseconds, 0, 1'000'000, "microseconds")},
        {.name = "--repeat",
         .value = "N",
         .help = "run the vectors N times (default 1); a pin that reads\n"
                 "otherwise from run to run is intermittent",
         .set = setWhole(&C::repeat, 1, check::kMostRepeats, "runs")},
        {.name = "--report-dir",
         .value = "DIR",
         .help = "file every run's PDF report and JSON in DIR, named by the\n"
                 "serial, the date and time and the verdict; never replaced",
         .set =
             [](C& command, const Given& given) {
                 // runCheckCommand reads an empty reportDir as no folder asked for. Without this
                 // refusal, an empty value, as from an unset shell variable, would let the check
                 // run and file nothing in a folder, without a word.
                 if (given.value.empty()) {
                     return card::Refusal::because(std::string(given.name) + " needs a folder");
                 }
                 command.reportDir = given.value;
                 return card::Refusal();
             }},
        {.name = "--simulated",
         .help = "check the simulated card, the plug put in as wired",
         .set = options::setSwitch(&C::simulated)},
        {.name = "--fitted",
         .value = "LIST|none",
         .help = "simulated card only: the plug fitted on it (default the\n"
                 "plug chosen), none for no plug",
         .set =
             [](C& command, const Given& given) {
                 // Stores a plug with no cables, which is not the same as leaving fitted unset: an
                 // unset one makes fittedPlug fall back to the wiring, while this one is used as
                 // it stands.
                 if (given.value == "none") {
                     command.fitted = card::Plug();
                     return card::Refusal();
                 }
                 const card::OrRefused<card::Plug> plug = card::Plug::parse(given.value);
                 if (!plug) {
                     return card::Refusal::because(std::string(given.name) + ": " +
                                                   plug.refusal().reason());
                 }
                 command.fitted = *plug;
                 return card::Refusal();
             },
         .within = "--simulated"},
        {.name = "--fault",
         .value = "KIND:PIN[,PIN]",
         .help = "simulated card only: stuck-low:A3, stuck-high:B5,\n"
                 "short:A1,A2, crossed:A4,A5 (two wires of the plug\n"
                 "fitted, swapped), open:A6, no-card, dead-port:B,\n"
                 "output-stuck-low:A3, output-stuck-high:A3,\n"
                 "slow:C2 (500 us), slow-short:A1,A2, intermittent:B4\n"
                 "(5 % of reads), latches-kept, echoing-bus; repeatable",
         .set =
             [](C& command, const Given& given) {
                 const card::OrRefused<Fault> fault = simulated::parseFault(given.value);
                 if (!fault) {
                     return card::Refusal::because(std::string(given.name) + ": " +
                                                   fault.refusal().reason());
                 }
                 // Added to the list rather than replacing it, so repeated options build up a card
                 // with several faults. Whether a crossed fault suits the plug cannot be told yet,
                 // since --fitted or --wiring may still follow on the line.
                 command.faults.push_back(*fault);
                 return card::Refusal();
             },
         .within = "--simulated",
         .repeatable = true},
        options::helpOption<C>(),
    };
    return table;
}

const options::Table<MonitorCommand>& monitorOptions() {
    using M = MonitorCommand;
    static const options::Table<M> table{
        {.name = "--base",
         .value = "HEX",
         .help = "the card's base address, 300 to 31F (default 300)",
         .set = setBase(&M::base)},
        {.name = "--inputs",
         .value = "A,B,C",
         .help = "the ports to sample (default all three)",
         .set =
             [](M& command, const Given& given) {
                 // Cleared first so that the list replaces the default of all three ports instead
                 // of adding to it.
                 command.sampledPorts = {false, false, false};
                 const std::string& value = given.value;
                 std::size_t at = 0;
                 // The test is <= so that an empty piece at the end is still looked at and
                 // refused. "A,C" reads A at 0 and C at 2, then at becomes 4, past the size of 3,
                 // and the loop ends. "A," has size 2 and comes round once more at 2, where it
                 // finds an empty name.
                 while (at <= value.size()) {
                     // With no further comma find gives npos, which min turns into the end of the
                     // value, so the last piece needs no case of its own and comma + 1 cannot
                     // wrap.
                     const std::size_t comma = std::min(value.find(',', at), value.size());
                     const std::string port = value.substr(at, comma - at);
                     if (port.size() != 1 || port[0] < 'A' || port[0] > 'C') {
                         return card::Refusal::because(std::string(given.name) +
                                                       " takes a comma list of A, B and C, not '" +
                                                       value + "'");
                     }
                     // Setting a flag makes order and repeats harmless: "C,A,A" samples the same
                     // ports as "A,C".
                     command.sampledPorts[std::size_t(port[0] - 'A')] = true;
                     at = comma + 1;
                 }
                 return card::Refusal();
             }},
        {.name = "--period-us",
         .value = "N",
         .help = "the sampling period, 100 to 500000 (default 1000)",
         .set = setWhole(&M::periodUs, 100, 500'000, "microseconds")},
        {.name = "--duration",
         .value = "SECONDS",
         .help = "stop after that many seconds (default: at\nCtrl+C or SIGTERM); "
                 "with --trigger, the time\ncaptured after each trigger",
         .set =
             [](M& command, const Given& given) {
                 const std::optional<double> seconds = parseSeconds(given.value);
                 // Zero is refused, which lets parseCommandLine take a duration of 0 or less as a
                 // sign that none was given. The upper limit is a week, 604800 seconds, and is
                 // itself allowed.
                 if (!seconds || !(*seconds > 0) || *seconds > 7 * 24 * 3600.0) {
                     return card::Refusal::because(std::string(given.name) +
                                                   " takes seconds in decimal, more than 0, not '" +
                                                   given.value + "'");
                 }
                 command.durationSeconds = *seconds;
                 return card::Refusal();
             }},
        {.name = "--vcd",
         .value = "FILE",
         .help = "write a value change dump (IEEE 1364), one wire per line\nsampled",
         .set = options::setOutput(&M::vcd, false),
         .output = true},
        {.name = "--csv",
         .value = "FILE",
         .help = "write the edges as CSV: time_s,line,level",
         .set = options::setOutput(&M::csv, false),
         .output = true},
        {.name = "--trigger",
         .value = "WHEN",
         .help = "capture from a trigger on: LINE:rising, LINE:falling,\n"
                 "or the lines coming to a pattern, as A0=1,B3=0;\n"
                 "armed again after each capture of --duration",
         .set =
             [](M& command, const Given& given) {
                 // The parser's own reason is passed on behind the option's name, so the user sees
                 // which option was wrong as well as what was wrong with it.
                 const card::OrRefused<monitor::Trigger> trigger =
                     monitor::parseTrigger(given.value);
                 if (!trigger) {
                     return card::Refusal::because(std::string(given.name) + ": " +
                                                   trigger.refusal().reason());
                 }
                 command.trigger = *trigger;
                 return card::Refusal();
             }},
        {.name = "--pre",
         .value = "MS",
         .help = "keep MS milliseconds from before the trigger (default 0)",
         .set =
             [](M& command, const Given& given) {
                 const std::optional<int> ms = parseWhole(given.value, 0, 3'600'000);
                 if (!ms) {
                     return card::Refusal::because(std::string(given.name) +
                                                   " takes milliseconds from 0 to 3600000, not '" +
                                                   given.value + "'");
                 }
                 // Widened before the multiplication: the largest value taken, 3600000 ms, is
                 // 3600000000 us, more than a 32-bit int can hold.
                 command.preUs = std::int64_t(*ms) * 1000;
                 return card::Refusal();
             },
         .within = "--trigger"},
        {.name = "--single",
         .help = "one capture of --duration, then exit",
         .set = options::setSwitch(&M::single),
         .within = "--trigger"},
        {.name = "--realtime",
         .help = "ask for a real-time scheduling class for the sampling;\n"
                 "refused, it says so and goes on",
         .set = options::setSwitch(&M::realtime)},
        {.name = "--simulated",
         .help = "watch the simulated card",
         .set = options::setSwitch(&M::simulated)},
        {.name = "--square",
         .value = "LINE:US",
         .help = "simulated card only: a square wave of that\nperiod on a line",
         .set =
             [](M& command, const Given& given) {
                 const std::string& value = given.value;
                 const auto colon = value.find(':');
                 const std::optional<int> line = card::parseLineName(value.substr(0, colon));
                 // A value without a colon is given an empty period, which parseWhole refuses.
                 // Without that case npos + 1 would wrap to 0 and the whole value would be read as
                 // the period. "A0:2000" splits into the line A0 and 2000 us.
                 const std::optional<int> us = parseWhole(
                     colon == std::string::npos ? "" : value.substr(colon + 1), 2, 100'000'000);
                 if (!line || !us) {
                     return card::Refusal::because(std::string(given.name) +
                                                   " takes LINE:PERIOD_US, as in A0:2000, not '" +
                                                   value + "'");
                 }
                 // Both fields are set together, after both halves have parsed, so a line is not
                 // stored without its period.
                 command.squareLine = *line;
                 command.squarePeriodUs = *us;
                 return card::Refusal();
             },
         .within = "--simulated"},
        options::helpOption<M>(),
    };
    return table;
}

// A subcommand as the help shows it.
struct Subcommand {
    // Does two jobs: parseCommandLine compares the first argument with it, and the usage lines
    // print it, so changing it changes the command users type.
    const char* name;
    const char* summary; // a sentence, then what it does, over one or more lines
    const char* closing; // the exit status and what it promises
};

// The exit codes in this text are written by hand. The numbers runCheckCommand returns have to
// stay in step with them, as scripts rely on what the help promises.
constexpr Subcommand kCheck{
    "check", "certify a card pin by pin through a loopback plug, without a display.\n",
    "Exit status: 0 the card passed, 1 it failed, 2 usage error, 3 not tested.\n"
    "Every port is left an input (control word 9B hex) when the check ends.\n"};
// The later lines of the summary carry their own two spaces, because section puts the text out as
// it stands and indents nothing. The 141 is 128 + 13, the number of SIGPIPE.
constexpr Subcommand kMonitor{
    "monitor",
    "watch input lines over time, without a display; one line per edge,\n"
    "  \"<seconds since start> <line> rising|falling\", and \"<from> gap <to>\" for a\n"
    "  time not sampled. Every port is programmed as an input (9B hex) and no line is\n"
    "  driven, but for a presence check of port A when every line reads high.\n"
    "  The VCD and the CSV are written as the run goes, flushed every second.\n",
    "Exit status: 0 done (also at Ctrl+C or SIGTERM), 2 usage error, 3 the card\n"
    "could not be reached or a file not written, 128+N ended by signal N (141: the\n"
    "reader of standard output went away); the files are complete in every case.\n"};

// Words joined into lines no wider than the help's, each after the first indented.
std::string wrapped(const std::string& start, const std::vector<std::string>& words,
                    std::size_t indent) {
    // 73 columns, as withUsage later puts seven characters before each line. A caller that prints
    // the lines without that prefix gets them a little narrower than 80.
    constexpr std::size_t kWidth = 80 - 7; // room for "Usage: " before
    std::string text = start;
    std::size_t column = start.size();
    for (const std::string& word : words) {
        // The 1 is the space before the word. After a start of 24 characters, a word of 48 still
        // fits, as 24 + 1 + 48 is 73, while one of 49 goes to the next line. The second test
        // prevents a break while the column is no further than the indent, where a new line would
        // gain no room. A word is not split, so a very long one can run past the width.
        if (column + 1 + word.size() > kWidth && column > indent) {
            text += "\n" + std::string(indent, ' ');
            // The indent takes the place of the space between words, so the count restarts at
            // indent and the word follows directly.
            column = indent;
        } else {
            text += ' ';
            ++column;
        }
        text += word;
        column += word.size();
    }
    return text + "\n";
}

// One command's usage, from its name to the newline that wrapped adds. The windows have no
// subcommand and pass null, which is tested before it is made into a string.
template <typename Command>
std::string usageLine(const std::string& program, const char* subcommand,
                      const options::Table<Command>& table) {
    const std::string start = program + (subcommand ? std::string(" ") + subcommand : "");
    return wrapped(start, options::synopsisWords(table), 4);
}

// Lists the window options that ask for something other than a run, such as --version, as
// alternatives joined by " | ". They are picked by their asks field, so another such option in the
// table appears here without a change.
std::string askedLine(const std::string& program) {
    std::string asked;
    for (const auto& option : windowOptions()) {
        if (option.asks != options::Asked::Command) {
            asked += (asked.empty() ? "" : " | ") + std::string(option.name);
        }
    }
    return program + " " + asked + "\n";
}

// The summary and the closing must bring their own newlines, since the parts are joined with
// nothing between them but the option lines.
template <typename Command>
std::string section(const Subcommand& subcommand, const options::Table<Command>& table) {
    return std::string(subcommand.name) + ": " + subcommand.summary + options::helpLines(table) +
           subcommand.closing;
}

// "Usage: " before the first line, its width of spaces before the others.
std::string withUsage(const std::string& lines) {
    // Every line in the text must end in a newline, the last one included, as wrapped and
    // askedLine see to. Without it find would give npos, at would wrap round to 0 and the loop
    // would start again from the top.
    std::string text;
    std::size_t at = 0;
    while (at < lines.size()) {
        const std::size_t end = lines.find('\n', at);
        // The length counts the newline, so each line is copied with its own ending. The seven
        // spaces match the width of "Usage: " and keep the program names in one column.
        text += (at == 0 ? "Usage: " : "       ") + lines.substr(at, end - at + 1);
        at = end + 1;
    }
    return text;
}

// Reads the options into command, a part of line, and says in line what was asked.
template <typename Command>
CommandLine& read(CommandLine& line, const options::Table<Command>& table,
                  const std::vector<std::string>& arguments, std::size_t first, Command& command,
                  CommandLine::Topic topic) {
    // The caller sets the action for a run beforehand, and it stands when the options ask for
    // nothing else. After an error the command may hold the values read before the bad one, so
    // callers must look at the action first.
    const card::OrRefused<options::Asked> asked =
        options::readOptions(table, arguments, first, command);
    if (!asked) {
        line.action = CommandLine::Action::Error;
        line.error = asked.refusal().reason();
    } else if (*asked == options::Asked::Help) {
        line.action = CommandLine::Action::Help;
        // Remembers which command was being read, so that helpText can show that command's options
        // alone.
        line.help = topic;
    } else if (*asked == options::Asked::Version) {
        line.action = CommandLine::Action::Version;
    }
    return line;
}

// A crossed fault swaps the far ends of two wires of the plug fitted; two lines that are
// one wire's ends, or a line in no cable, have nothing to swap, and the card would be
// checked with a fault that is not there.
card::Refusal checkCrossedWires(const CheckCommand& command) {
    // Checked against the plug on the simulated card rather than the wiring under test, since
    // --fitted can make the two differ.
    const card::Plug plug = command.fittedPlug();
    for (const simulated::SimulatedCard::Fault& fault : command.faults) {
        if (fault.kind != simulated::SimulatedCard::FaultKind::Crossed) {
            continue;
        }
        const std::string a = card::lineName(fault.line);
        const std::string b = card::lineName(fault.otherLine);
        const std::string given = "--fault: fault 'crossed:" + a + "," + b + "' ";
        // With the cable CL-CH, C0 and C4 are the two ends of one wire, so crossed:C0,C4 stops
        // here. This comes before the test for unwired lines because both of these lines are wired
        // and would pass it.
        if (plug.partner(fault.line) == fault.otherLine) {
            return card::Refusal::because(given + "names the two ends of one wire of the plug " +
                                          plug.text() +
                                          ": crossing them changes nothing; name two lines "
                                          "on the same side, as in crossed:A4,A5");
        }
        // The first line found without a wire is the one named. An empty plug gets its own
        // wording, as there are no cables to quote.
        for (const int line : {fault.line, fault.otherLine}) {
            if (!plug.wires(line)) {
                return card::Refusal::because(
                    given + "needs two wired lines: " +
                    (plug.empty()
                         ? std::string("no plug is fitted")
                         : card::lineName(line) + " is in no cable of the plug " + plug.text()));
            }
        }
    }
    return card::Refusal();
}

} // namespace

// The plug named by --fitted comes first, then the wiring, then the default plug, which is also
// what auto falls back to on a simulated card. The arguments of value_or are worked out before the
// call, so the default is parsed every time and kDefaultPlug must be a text that parse accepts,
// even when another plug is used.
card::Plug CheckCommand::fittedPlug() const {
    return fitted.value_or(wiring.value_or(*card::Plug::parse(card::kDefaultPlug)));
}

// Each action looks at the switch of its own command, as the three commands keep separate
// simulated fields. Help, version and error need no card, so they give false whatever else was on
// the line.
bool CommandLine::wantsRealCard() const {
    switch (action) {
    case Action::Run:
        return !windows.simulated;
    case Action::Check:
        return !check.simulated;
    case Action::Monitor:
        return !monitor.simulated;
    case Action::Help:
    case Action::Version:
    case Action::Error:
        break;
    }
    return false;
}

// Expects the arguments without the program's name, so that a subcommand is at index 0. The result
// is handed back in the action even for a bad line, with error filled in.
CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    // With no arguments this is empty and matches neither subcommand, so the line is read as the
    // windows' with no options. The test also keeps front() from being called on an empty vector.
    const std::string first = arguments.empty() ? "" : arguments.front();
    if (first == kCheck.name) {
        line.action = CommandLine::Action::Check;
        // Reading starts at 1 to pass over the subcommand itself.
        read(line, checkOptions(), arguments, 1, line.check, CommandLine::Topic::Check);
        // The action is still Check only if the options were read without an error or a request
        // for help. Testing it keeps an earlier error from being overwritten and lets help be
        // shown even beside a crossed fault that does not fit.
        if (line.action == CommandLine::Action::Check) {
            if (const card::Refusal refused = checkCrossedWires(line.check)) {
                line.action = CommandLine::Action::Error;
                line.error = refused.reason();
            }
        }
        return line;
    }
    if (first == kMonitor.name) {
        line.action = CommandLine::Action::Monitor;
        read(line, monitorOptions(), arguments, 1, line.monitor, CommandLine::Topic::Monitor);
        // The setter for --duration stores nothing but values above 0, so 0 or less here is the
        // field's starting value. The two options may come in either order, which is why this
        // waits until both could have been read.
        if (line.action == CommandLine::Action::Monitor && line.monitor.single &&
            line.monitor.durationSeconds <= 0) {
            line.action = CommandLine::Action::Error;
            line.error = "--single needs --duration: the time to capture after the trigger";
        }
        return line;
    }
    // No subcommand, so the first argument is an option like the others and reading starts at 0. A
    // mistyped subcommand also arrives here and is judged against the windows' table.
    return read(line, windowOptions(), arguments, 0, line.windows, CommandLine::Topic::Program);
}

// The lines come without "Usage: " in front, so they can be printed alone or passed through
// withUsage, as helpText does.
std::string synopsisText(const std::string& program) {
    return usageLine(program, nullptr, windowOptions()) +
           usageLine(program, kCheck.name, checkOptions()) +
           usageLine(program, kMonitor.name, monitorOptions()) + askedLine(program);
}

// A subcommand's topic gives its own usage and section. The program's topic leaves the switch and
// gives the synopsis of all the commands, the windows' options and then both sections in full.
std::string helpText(const std::string& program, CommandLine::Topic topic) {
    switch (topic) {
    case CommandLine::Topic::Check:
        return withUsage(usageLine(program, kCheck.name, checkOptions())) +
               section(kCheck, checkOptions());
    case CommandLine::Topic::Monitor:
        return withUsage(usageLine(program, kMonitor.name, monitorOptions())) +
               section(kMonitor, monitorOptions());
    case CommandLine::Topic::Program:
        break;
    }
    return withUsage(synopsisText(program)) +
           "Bench-test tool for digital I/O cards built around an Intel 8255.\n\n" +
           options::helpLines(windowOptions()) +
           "\nWithout a card driver library (lib8255.so) the simulated card is used.\n\n" +
           section(kCheck, checkOptions()) + "\n" + section(kMonitor, monitorOptions());
}
