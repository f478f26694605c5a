#include "commands/command_line.h"

#include "card/address.h"
#include "card/lines.h"
#include "card/refusal.h"
#include "check/wiring.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <optional>

namespace {

using Fault = simulated::SimulatedCard::Fault;
using FaultKind = simulated::SimulatedCard::FaultKind;

CommandLine failed(std::string error) {
    CommandLine line;
    line.action = CommandLine::Action::Error;
    line.error = std::move(error);
    return line;
}

std::string unknown(const std::string& argument) {
    return (argument.size() > 1 && argument[0] == '-' ? "unknown option '"
                                                      : "unexpected argument '") +
           argument + "'";
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A pin's name, A0 to C7, as the simulated card's port and bit.
struct Pin {
    int port;
    int bit;
};
std::optional<Pin> parsePin(const std::string& name) {
    const std::optional<int> line = card::parseLineName(name);
    if (!line) {
        return std::nullopt;
    }
    return Pin{*line / 8, *line % 8};
}

// KIND:PIN[,PIN], or no-card.
card::OrRefused<Fault> parseFault(const std::string& text) {
    static const std::map<std::string, std::pair<FaultKind, int>> kinds{
        {"stuck-low", {FaultKind::StuckLow, 1}}, {"stuck-high", {FaultKind::StuckHigh, 1}},
        {"short", {FaultKind::Short, 2}},        {"crossed", {FaultKind::Crossed, 2}},
        {"open", {FaultKind::Open, 1}},          {"no-card", {FaultKind::NoCard, 0}}};
    const auto colon = text.find(':');
    const auto found = kinds.find(text.substr(0, colon));
    if (found == kinds.end()) {
        return card::Refusal::because(
            "unknown fault '" + text +
            "' (known: stuck-low, stuck-high, short, crossed, open, no-card)");
    }
    Fault fault;
    fault.kind = found->second.first;
    const int pins = found->second.second;
    const std::string where = colon == std::string::npos ? "" : text.substr(colon + 1);
    const auto comma = where.find(',');
    const std::optional<Pin> first = parsePin(where.substr(0, comma));
    const std::optional<Pin> second =
        parsePin(comma == std::string::npos ? "" : where.substr(comma + 1));
    const bool ok = pins == 0   ? colon == std::string::npos
                    : pins == 1 ? comma == std::string::npos && first
                                : first && second;
    if (!ok) {
        return card::Refusal::because("fault '" + text + "' needs " +
                                      (pins == 0   ? std::string("no pin")
                                       : pins == 1 ? std::string("one pin, as in stuck-low:A3")
                                                   : std::string("two pins, as in short:A1,A2")));
    }
    if (first) {
        fault.port = first->port;
        fault.bit = first->bit;
    }
    if (second) {
        fault.otherPort = second->port;
        fault.otherBit = second->bit;
    }
    return fault;
}

std::optional<std::int16_t> parseBase(const std::string& value) {
    const std::u16string text(value.begin(), value.end());
    const auto parsed = card::parseBaseAddress(text);
    if (!parsed || value.size() != 3) {
        return std::nullopt;
    }
    return parsed;
}

// A whole number within [low, high], and nothing after it.
std::optional<int> parseWhole(const std::string& value, int low, int high) {
    int parsed = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    if (error != std::errc() || end != value.data() + value.size() || parsed < low ||
        parsed > high) {
        return std::nullopt;
    }
    return parsed;
}

// Reads a subcommand's options, "--name value" or "--name=value"; --simulated and --help
// take none. handle(option, value) returns an error text, or empty to go on. Returns the
// error, "help" for --help, or empty when every option was read.
template <typename Handle>
std::string readOptions(const std::vector<std::string>& arguments,
                        std::initializer_list<const char*> withValue, bool& simulated,
                        Handle handle) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string option = arguments[i];
        std::string value;
        bool hasValue = false;
        if (const auto equals = option.find('=');
            option.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = option.substr(equals + 1);
            option = option.substr(0, equals);
            hasValue = true;
        }
        if (option == "--simulated" && !hasValue) {
            simulated = true;
            continue;
        }
        if (option == "--help" || option == "-h") {
            return "help";
        }
        if (std::find_if(withValue.begin(), withValue.end(),
                         [&](const char* known) { return option == known; }) == withValue.end()) {
            return unknown(arguments[i]);
        }
        if (!hasValue) {
            if (i + 1 >= arguments.size()) {
                return option + " needs a value";
            }
            value = arguments[++i];
        }
        if (std::string error = handle(option, value); !error.empty()) {
            return error;
        }
    }
    return {};
}

// What readOptions said, as the command line's outcome.
CommandLine finished(CommandLine line, const std::string& outcome) {
    if (outcome == "help") {
        line.action = CommandLine::Action::Help;
        return line;
    }
    return outcome.empty() ? line : failed(outcome);
}

CommandLine parseCheck(const std::vector<std::string>& arguments) {
    CommandLine line;
    line.action = CommandLine::Action::Check;
    CheckCommand& check = line.check;
    const std::string outcome = readOptions(
        arguments,
        {"--base", "--wiring", "--serial", "--operator", "--json", "--report", "--junit",
         "--settle-us", "--fault"},
        check.simulated, [&check](const std::string& option, const std::string& value) {
            if (option == "--base") {
                const std::optional<std::int16_t> base = parseBase(value);
                if (!base) {
                    return "--base takes a card address from 300 to 31F hex, not '" + value + "'";
                }
                check.base = *base;
            } else if (option == "--wiring") {
                const check::WiringParse wiring = check::parseWiring(value);
                if (!wiring.wiring) {
                    return "--wiring: " + wiring.error;
                }
                check.wiring = value;
            } else if (option == "--serial") {
                check.serial = value;
            } else if (option == "--operator") {
                check.operatorName = value;
            } else if (option == "--json") {
                check.json = value;
            } else if (option == "--report") {
                if (!endsWith(value, ".pdf") && !endsWith(value, ".html")) {
                    return "--report takes a file ending .pdf or .html, not '" + value + "'";
                }
                check.report = value;
            } else if (option == "--junit") {
                check.junit = value;
            } else if (option == "--settle-us") {
                const std::optional<int> settle = parseWhole(value, 0, 1'000'000);
                if (!settle) {
                    return "--settle-us takes microseconds from 0 to 1000000, not '" + value + "'";
                }
                check.settleMicroseconds = *settle;
            } else if (option == "--fault") {
                const card::OrRefused<Fault> fault = parseFault(value);
                if (!fault) {
                    return "--fault: " + fault.refusal().reason();
                }
                check.faults.push_back(*fault);
            }
            return std::string{};
        });
    if (outcome.empty() && !check.faults.empty() && !check.simulated) {
        return failed("--fault is for the simulated card only: add --simulated");
    }
    if (outcome.empty() && !check.json.empty() && check.json == check.report) {
        return failed("--json and --report name the same file");
    }
    return finished(line, outcome);
}

CommandLine parseMonitor(const std::vector<std::string>& arguments) {
    CommandLine line;
    line.action = CommandLine::Action::Monitor;
    MonitorCommand& monitor = line.monitor;
    const std::string outcome = readOptions(
        arguments,
        {"--base", "--inputs", "--period-us", "--duration", "--vcd", "--csv", "--square"},
        monitor.simulated, [&monitor](const std::string& option, const std::string& value) {
            if (option == "--base") {
                const std::optional<std::int16_t> base = parseBase(value);
                if (!base) {
                    return "--base takes a card address from 300 to 31F hex, not '" + value + "'";
                }
                monitor.base = *base;
            } else if (option == "--inputs") {
                monitor.inputs = {false, false, false};
                std::size_t at = 0;
                while (at <= value.size()) {
                    const std::size_t comma = std::min(value.find(',', at), value.size());
                    const std::string port = value.substr(at, comma - at);
                    if (port.size() != 1 || port[0] < 'A' || port[0] > 'C') {
                        return "--inputs takes a comma list of A, B and C, not '" + value + "'";
                    }
                    monitor.inputs[std::size_t(port[0] - 'A')] = true;
                    at = comma + 1;
                }
            } else if (option == "--period-us") {
                const std::optional<int> period = parseWhole(value, 100, 500'000);
                if (!period) {
                    return "--period-us takes microseconds from 100 to 500000, not '" + value + "'";
                }
                monitor.periodUs = *period;
            } else if (option == "--duration") {
                char* end = nullptr;
                const double seconds = std::strtod(value.c_str(), &end);
                if (value.empty() || *end != '\0' || !(seconds > 0) || seconds > 7 * 24 * 3600.0) {
                    return "--duration takes seconds, more than 0, not '" + value + "'";
                }
                monitor.durationSeconds = seconds;
            } else if (option == "--vcd") {
                monitor.vcd = value;
            } else if (option == "--csv") {
                monitor.csv = value;
            } else if (option == "--square") {
                const auto colon = value.find(':');
                const std::string period =
                    colon == std::string::npos ? "" : value.substr(colon + 1);
                const std::optional<int> line = card::parseLineName(value.substr(0, colon));
                const std::optional<int> us = parseWhole(period, 2, 100'000'000);
                if (!line || !us) {
                    return "--square takes LINE:PERIOD_US, as in A0:2000, not '" + value + "'";
                }
                monitor.squareLine = *line;
                monitor.squarePeriodUs = *us;
            }
            return std::string{};
        });
    if (outcome.empty() && monitor.squareLine >= 0 && !monitor.simulated) {
        return failed("--square is for the simulated card only: add --simulated");
    }
    if (outcome.empty() && !monitor.vcd.empty() && monitor.vcd == monitor.csv) {
        return failed("--vcd and --csv name the same file");
    }
    return finished(line, outcome);
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    if (!arguments.empty() && arguments.front() == "check") {
        return parseCheck(arguments);
    }
    if (!arguments.empty() && arguments.front() == "monitor") {
        return parseMonitor(arguments);
    }
    CommandLine line;
    for (const std::string& argument : arguments) {
        if (argument == "--simulated") {
            line.simulated = true;
        } else if (argument == "--check") {
            line.openCheck = true;
        } else if (argument == "--monitor") {
            line.openMonitor = true;
        } else if (argument == "--help" || argument == "-h") {
            line.action = CommandLine::Action::Help;
            return line;
        } else if (argument == "--version") {
            line.action = CommandLine::Action::Version;
            return line;
        } else {
            CommandLine error = failed(unknown(argument));
            error.simulated = line.simulated;
            return error;
        }
    }
    return line;
}

std::string usageText(const std::string& program) {
    return "Usage: " + program + " [--simulated] [--check | --monitor]\n" + "       " + program +
           " check [--base HEX] [--wiring LIST] [--serial TEXT] [--operator TEXT]\n"
           "             [--json FILE|-] [--report FILE.pdf|FILE.html] [--junit FILE]\n"
           "             [--settle-us N] [--simulated [--fault KIND:PIN[,PIN]]...]\n"
           "Bench-test tool for digital I/O cards built around an Intel 8255.\n"
           "\n"
           "  --simulated  use the built-in simulated card, even where a driver library\n"
           "               is installed\n"
           "  --check      open the Card Check window instead of the main window\n"
           "  --monitor    open the Input Monitor window instead of the main window\n"
           "  -h, --help   show this help and exit\n"
           "  --version    show the version and exit\n"
           "\n"
           "Without a card driver library (lib8255.so) the simulated card is used.\n"
           "\n"
           "check: certify a card pin by pin through a loopback plug, without a display.\n"
           "  --base HEX        the card's base address, 300 to 31F (default 300)\n"
           "  --wiring LIST     the plug's cables, a comma list of A-B, A-C, B-C and CL-CH\n"
           "                    (C0-C4 ... C3-C7); default A-B,CL-CH, the 24-line plug\n"
           "  --serial TEXT     the card's serial number, for the record\n"
           "  --operator TEXT   who ran the check, for the record\n"
           "  --json FILE|-     write the result as JSON (- for standard output)\n"
           "  --report FILE     write a report to file: PDF (.pdf) or HTML (.html)\n"
           "  --junit FILE      write JUnit XML, one test case per wired pin\n"
           "  --settle-us N     microseconds between writing and reading (default 100)\n"
           "  --simulated       check the simulated card, the plug put in as wired\n"
           "  --fault KIND:PIN  simulated card only: stuck-low:A3, stuck-high:B5,\n"
           "                    short:A1,A2, crossed:A4,A5, open:A6, no-card; repeatable\n"
           "Exit status: 0 the card passed, 1 it failed, 2 usage error, 3 not tested.\n"
           "Every port is left an input (control word 9B hex) when the check ends.\n"
           "\n"
           "monitor: watch input lines over time, without a display; one line per edge,\n"
           "  \"<seconds since start> <line> rising|falling\". Every port is programmed as\n"
           "  an input (9B hex): the monitor never drives a line.\n"
           "  --base HEX        the card's base address, 300 to 31F (default 300)\n"
           "  --inputs A,B,C    the ports to sample (default all three)\n"
           "  --period-us N     the sampling period, 100 to 500000 (default 1000)\n"
           "  --duration S      stop after S seconds (default: at Ctrl+C or SIGTERM)\n"
           "  --vcd FILE        write a value change dump (IEEE 1364), one wire per line\n"
           "  --csv FILE        write the edges as CSV: time_s,line,level\n"
           "  --simulated       watch the simulated card\n"
           "  --square LINE:US  simulated card only: a square wave of that period on a line\n"
           "Exit status: 0 done, 2 usage error, 3 the card could not be reached.\n";
}
