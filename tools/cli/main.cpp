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
    {"demo", "run the simulated-instrument demo: captures, plots, errors", &tovarcli::runDemo},
    {"devices", "list configured devices, installed components, open sessions",
     &tovarcli::runDevices},
    {"error", "describe a status code in one of six languages", &tovarcli::runError},
    {"generate", "generate a standard waveform, capture and plot it", &tovarcli::runGenerate},
    {"script", "check a generation script with the driver's parser", &tovarcli::runScript},
    {"trace", "read call traces and export them for a timeline viewer", &tovarcli::runTrace},
};

void usage(std::ostream& out) {
    out << "Usage: tovar <command> [arguments]\n\nCommands:\n";
    for (const auto& s : kSubcommands) {
        std::string name = s.name;
        name.resize(12, ' ');
        out << "  " << name << s.summary << '\n';
    }
    out << "\nRun 'tovar <command> --help' for the arguments of a command.\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        usage(std::cerr);
        return 2;
    }
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        usage(std::cout);
        return 0;
    }
    for (const auto& s : kSubcommands) {
        if (command == s.name) {
            const std::vector<std::string> args(argv + 2, argv + argc);
            const int rc = s.run(args, std::cout, std::cerr);
            std::cout.flush();
            return rc;
        }
    }
    std::cerr << "tovar: unknown command '" << command << "'\n\n";
    usage(std::cerr);
    return 2;
}
