// tovar: the user's command-line tool.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "Subcommand.h"
#include "commands.h"
#include "trace_command.h"

namespace {

using tovarcli::Subcommand;

// One line per subcommand; keep the names sorted.
const Subcommand kSubcommands[] = {
    {"attributes", "list the driver's attributes: types, ranges per model, values",
     &tovarcli::runAttributes},
    {"demo", "run the simulated-instrument demo: captures, plots, errors", &tovarcli::runDemo},
    {"devices", "list configured devices, installed components, open sessions",
     &tovarcli::runDevices},
    {"error", "describe a status code in one of six languages", &tovarcli::runError},
    {"generate", "generate a standard waveform, capture and plot it", &tovarcli::runGenerate},
    {"panel", "serve the soft front panel to a browser on this machine", &tovarcli::runPanel},
    {"script", "check a generation script with the driver's parser", &tovarcli::runScript},
    {"trace", "read call traces and export them for a timeline viewer", &tovarcli::runTrace},
};

// Prints the usage text to the given stream. Each subcommand name is padded with spaces to 12
// characters so that the summaries line up in one column; for example, "demo" gets eight spaces
// after it.
void usage(std::ostream& out) {
    out << "Usage: tovar <command> [arguments]\n"
           "       tovar help [<command>]\n"
           "       tovar --version\n\nCommands:\n";
    for (const auto& s : kSubcommands) {
        std::string name = s.name;
        name.resize(12, ' ');
        out << "  " << name << s.summary << '\n';
    }
    out << "\nOptions:\n"
           "  --help      show this help\n"
           "  --version   show the versions of tovar and of the driver library\n"
           "\nRun 'tovar help <command>' for the arguments of a command.\n";
}

// Does a linear, case-sensitive match against the static table. It returns a pointer into that
// table, which lives for the whole program, or null when no name matches.
const Subcommand* find(const std::string& name) {
    for (const auto& s : kSubcommands) {
        if (name == s.name) return &s;
    }
    return nullptr;
}

int unknownCommand(const std::string& name) {
    std::cerr << "tovar: unknown command '" << name << "'\n\n";
    usage(std::cerr);
    // Exit code 2 marks a command-line mistake, as it does everywhere else in main; a runtime
    // failure inside a subcommand returns its own code.
    return 2;
}

// Passes the remaining arguments and both standard streams to the subcommand, then flushes stdout
// so that its output is written before main returns the code.
int run(const Subcommand& s, const std::vector<std::string>& args) {
    const int rc = s.run(args, std::cout, std::cerr);
    std::cout.flush();
    return rc;
}

}  // namespace

// Checks run in this order: no command at all, then the help forms, then "help <command>", then
// --version, and finally a lookup in the subcommand table.
int main(int argc, char** argv) {
    if (argc < 2) {
        usage(std::cerr);
        return 2;
    }
    const std::string command = argv[1];
    // The vector holds only the arguments after the command word; the program name and the command
    // itself are dropped.
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "--help" || command == "-h" || (command == "help" && args.empty())) {
        usage(std::cout);
        return 0;
    }
    if (command == "help") {
        if (args.size() != 1) {
            std::cerr << "tovar help: expected one command name\n";
            return 2;
        }
        const Subcommand* s = find(args[0]);
        // "tovar help X" runs X with the single argument "--help", so every subcommand prints its
        // own help text. An unknown X gets the same message and exit code 2 as an unknown command.
        return s == nullptr ? unknownCommand(args[0]) : run(*s, {"--help"});
    }
    if (command == "--version") {
        if (!args.empty()) {
            std::cerr << "tovar: --version takes no arguments\n";
            return 2;
        }
        // Passes the build's TOVAR_VERSION text and flushes stdout the same way run() does.
        const int rc = tovarcli::runVersion(TOVAR_VERSION, std::cout, std::cerr);
        std::cout.flush();
        return rc;
    }
    const Subcommand* s = find(command);
    return s == nullptr ? unknownCommand(command) : run(*s, args);
}
