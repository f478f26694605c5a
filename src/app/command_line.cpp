/*
 * Turns the arguments into one CommandLine, reading left to right until help, version or an error
 * settles the action, and builds the usage text.
 */
#include "app/command_line.h"

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    // The list must not hold the program's name, which would be an unexpected argument.
    // "--simulated" only sets a flag and reading goes on, while "--help --bogus" gives Help
    // without reaching the second word.
    for (const std::string& argument : arguments) {
        if (argument == "--simulated") {
            line.simulated = true;
        } else if (argument == "--help" || argument == "-h") {
            line.action = CommandLine::Action::Help;
            return line;
        } else if (argument == "--version") {
            line.action = CommandLine::Action::Version;
            return line;
        } else {
            line.action = CommandLine::Action::Error;
            // The size test makes a lone "-" or an empty string an unexpected argument, not an
            // option.
            line.error = (argument.size() > 1 && argument[0] == '-' ? "unknown option '"
                                                                    : "unexpected argument '") +
                         argument + "'";
            return line;
        }
    }
    return line;
}

std::string usageText(const std::string& program) {
    return "Usage: " + program +
           " [--simulated]\n"
           "Bench-test tool for digital I/O cards built around an Intel 8255.\n"
           "\n"
           "  --simulated  use the built-in simulated card, even where a driver library\n"
           "               is installed\n"
           "  -h, --help   show this help and exit\n"
           "  --version    show the version and exit\n"
           "\n"
           "Without a card driver library (lib8255.so) the simulated card is used.\n";
}
