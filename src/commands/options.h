#pragma once

#include "card/refusal.h"
#include "files/place.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The command line as tables: every option of a command is one row, from which the
// reader, the synopsis and the help are all made. Adding an option is adding a row (and
// the field it sets).
namespace options {

// An option as given: its name and, for one that takes a value, the value.
struct Given {
    std::string_view name;
    const std::string& value;
};

// What the options asked for besides the command itself.
enum class Asked { Command, Help, Version };

template <typename Command> struct Option {
    using Set = std::function<card::Refusal(Command&, const Given&)>;

    std::string_view name = {}; // "--base"
    // What it takes, as the synopsis shows it ("HEX"); empty for a switch.
    std::string_view value = {};
    // Its line in the help; a '\n' goes on on the next line, under the first.
    std::string_view help = {};
    // Reads the value (or the switch) into the command; refused with why, in words.
    Set set = {};
    // Allowed only together with this switch: shown inside its brackets, refused without it.
    std::string_view within = {};
    // Options of one group exclude each other: shown as [--a | --b].
    std::string_view group = {};
    // Names a file written, or "-" for standard output: no two may name the same one.
    bool output = false;
    // May be given more than once: shown with "...".
    bool repeatable = false;
    // Another name for it, shown before it: "-h".
    std::string_view alias = {};
    // --help and --version: seen, the reading ends and this is answered.
    Asked asks = Asked::Command;
};

// --help and -h, which every command takes.
template <typename Command> Option<Command> helpOption() {
    return {
        .name = "--help", .help = "show this help and exit", .alias = "-h", .asks = Asked::Help};
}

template <typename Command> using Table = std::vector<Option<Command>>;

// How options given their own field are read.
template <typename Command> typename Option<Command>::Set setSwitch(bool Command::*field) {
    return [field](Command& command, const Given&) {
        command.*field = true;
        return card::Refusal();
    };
}

template <typename Command> typename Option<Command>::Set setText(std::string Command::*field) {
    return [field](Command& command, const Given& given) {
        command.*field = given.value;
        return card::Refusal();
    };
}

// A file written, or standard output for "-" where it may go there.
template <typename Command>
typename Option<Command>::Set setOutput(std::string Command::*field, bool standardOutput) {
    return [field, standardOutput](Command& command, const Given& given) {
        if (given.value == "-" && !standardOutput) {
            return card::Refusal::because(std::string(given.name) +
                                          " cannot go to standard output; name a file");
        }
        command.*field = given.value;
        return card::Refusal();
    };
}

// Reads arguments[first...] as options of this table into command: "--name value" or
// "--name=value" for an option that takes one. A row that asks for the help or the
// version ends the reading and is answered. Refused, saying why, at the first option that
// is not right, or when the options given do not go together.
template <typename Command>
card::OrRefused<Asked> readOptions(const Table<Command>& table,
                                   const std::vector<std::string>& arguments, std::size_t first,
                                   Command& command) {
    std::vector<bool> given(table.size(), false);
    std::vector<std::string> outputs(table.size()); // each option's value, as given
    for (std::size_t i = first; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::string name = argument;
        std::string value;
        bool hasValue = false;
        if (const auto equals = argument.find('=');
            argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            hasValue = true;
        }
        std::size_t row = 0;
        while (row < table.size() && table[row].name != name && table[row].alias != name) {
            ++row;
        }
        if (row == table.size()) {
            return card::Refusal::because((argument.size() > 1 && argument[0] == '-'
                                               ? "unknown option '"
                                               : "unexpected argument '") +
                                          argument + "'");
        }
        const Option<Command>& option = table[row];
        if (option.asks != Asked::Command && !hasValue) {
            return option.asks;
        }
        if (option.value.empty() && hasValue) {
            return card::Refusal::because(std::string(option.name) + " takes no value");
        }
        if (!option.value.empty() && !hasValue) {
            if (i + 1 >= arguments.size()) {
                return card::Refusal::because(std::string(option.name) + " needs a value");
            }
            value = arguments[++i];
            // "--json --simulated" is a value forgotten, not a file named --simulated (and
            // a check of the real card instead of the simulated one).
            for (const Option<Command>& other : table) {
                if (value == other.name || (!other.alias.empty() && value == other.alias)) {
                    return card::Refusal::because(
                        std::string(option.name) + " needs a value, not the option '" + value +
                        "' (" + std::string(option.name) + "=" + value + " gives it that value)");
                }
            }
        }
        if (!option.value.empty() && value.empty()) {
            return card::Refusal::because(std::string(option.name) +
                                          " needs a value, not an empty one");
        }
        // Given twice, the first would be dropped without a word: a record written to
        // neither of two files named, a card checked at another base than the first given.
        if (given[row] && !option.repeatable && !option.value.empty()) {
            return card::Refusal::because(std::string(option.name) + " is given twice ('" +
                                          outputs[row] + "' and '" + value + "'): give it once");
        }
        if (card::Refusal refused = option.set(command, Given{option.name, value})) {
            return refused;
        }
        given[row] = true;
        outputs[row] = value;
    }
    const auto named = [&](std::size_t row) { return std::string(table[row].name); };
    for (std::size_t row = 0; row < table.size(); ++row) {
        if (!given[row]) {
            continue;
        }
        const Option<Command>& option = table[row];
        if (!option.within.empty()) {
            bool with = false;
            for (std::size_t other = 0; other < table.size(); ++other) {
                with = with || (given[other] && table[other].name == option.within);
            }
            if (!with) {
                return card::Refusal::because(named(row) + " works only with " +
                                              std::string(option.within) + ": add it");
            }
        }
        for (std::size_t other = row + 1; other < table.size(); ++other) {
            if (!given[other]) {
                continue;
            }
            if (!option.group.empty() && table[other].group == option.group) {
                return card::Refusal::because(named(row) + " and " + named(other) +
                                              " cannot be given together");
            }
            if (option.output && table[other].output) {
                if (outputs[row] == "-" && outputs[other] == "-") {
                    return card::Refusal::because(named(row) + " and " + named(other) +
                                                  " cannot both go to standard output");
                }
                if (outputs[row] != "-" && outputs[other] != "-" &&
                    files::samePlace(outputs[row], outputs[other])) {
                    return card::Refusal::because(named(row) + " and " + named(other) +
                                                  " name the same file");
                }
            }
        }
    }
    return Asked::Command;
}

// The words of the synopsis for these rows, in order: "[--base HEX]", "[--simulated
// [--fault KIND:PIN[,PIN]]...]", "[--check | --monitor]".
template <typename Command> std::vector<std::string> synopsisWords(const Table<Command>& table) {
    const auto word = [](const Option<Command>& o) {
        return std::string(o.name) + (o.value.empty() ? "" : " " + std::string(o.value));
    };
    std::vector<std::string> words;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Option<Command>& o = table[i];
        if (!o.within.empty() || o.asks != Asked::Command) {
            continue; // shown inside its switch's brackets, or on a line of their own
        }
        std::string text = "[" + word(o);
        while (!o.group.empty() && i + 1 < table.size() && table[i + 1].group == o.group) {
            text += " | " + word(table[++i]);
        }
        for (const Option<Command>& inner : table) {
            if (inner.within == o.name) {
                text += " [" + word(inner) + "]" + (inner.repeatable ? "..." : "");
            }
        }
        words.push_back(text + "]" + (o.repeatable ? "..." : ""));
    }
    return words;
}

// The help's lines for these rows: the option, and its help in a column beside it.
template <typename Command> std::string helpLines(const Table<Command>& table) {
    constexpr std::size_t kColumn = 22;
    std::string text;
    for (const Option<Command>& o : table) {
        std::string left = "  ";
        if (!o.alias.empty()) {
            left += std::string(o.alias) + ", ";
        }
        left += std::string(o.name) + (o.value.empty() ? "" : " " + std::string(o.value));
        if (left.size() + 1 > kColumn) {
            text += left + "\n";
            left.clear();
        }
        left.resize(kColumn, ' ');
        std::string_view help = o.help;
        while (true) {
            const auto end = help.find('\n');
            text += left + std::string(help.substr(0, end)) + "\n";
            if (end == std::string_view::npos) {
                break;
            }
            help.remove_prefix(end + 1);
            left.assign(kColumn, ' ');
        }
    }
    return text;
}

} // namespace options
