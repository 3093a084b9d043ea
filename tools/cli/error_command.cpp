// `tovar error`: the driver's description of a status code in one of its six
// message languages.
#include "cli_args.h"
#include "commands.h"
#include "driver_session.h"

namespace tovarcli {

namespace {

const char kHelp[] =
    "Usage: tovar error CODE [--lang en|fr|de|jp|ko|ch]\n"
    "\n"
    "Prints the driver's description of the status CODE, given in decimal\n"
    "(-1074135024) or hexadecimal (0xBFFA0010).\n"
    "\n"
    "Options:\n"
    "  --lang L    message language: en English (default), fr French, de German,\n"
    "              jp Japanese, ko Korean, ch Simplified Chinese (Korean and\n"
    "              Chinese show English texts)\n"
    "  --help      show this help\n";

const char* const kLanguages[] = {"en", "fr", "de", "jp", "ko", "ch"};

}  // namespace

int runError(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParsedArgs parsed = parseArgs(args, {{"--lang", true}});
    if (parsed.help) {
        out << kHelp;
        return 0;
    }
    if (!parsed.error.empty() || parsed.positionals.size() != 1) {
        err << "tovar error: "
            << (!parsed.error.empty()          ? parsed.error
                : parsed.positionals.empty() ? std::string("missing CODE")
                                             : "expected one CODE")
            << "\nRun 'tovar error --help' for the arguments.\n";
        return 2;
    }
    std::int32_t code;
    if (!parseStatusCode(parsed.positionals[0], code)) {
        err << "tovar error: '" << parsed.positionals[0]
            << "' is not a status code (decimal, or hexadecimal with 0x)\n";
        return 2;
    }
    const std::string lang = parsed.get("--lang", "en");
    bool known = false;
    for (const char* l : kLanguages) known = known || lang == l;
    if (!known) {
        err << "tovar error: unknown language '" << lang << "' (en, fr, de, jp, ko, ch)\n";
        return 2;
    }

    try {
        // Descriptions without a session are given in the language of the
        // latest session opened in the process: a simulated session with the
        // wanted language selects it.
        if (lang != "en") {
            DriverSession select("", "Simulate=1, DriverSetup=Language:" + lang);
        }
        ViChar message[256] = {0};
        check(0, Tovar_error_message(VI_NULL, code, message), "error message");
        const std::string text = messageToUtf8(message, lang);
        out << hexStatus(code) << ' ' << code << ": "
            << (text.empty() ? "(the driver gives no description)" : text) << '\n';
    } catch (const DriverError& e) {
        err << "tovar error: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace tovarcli
