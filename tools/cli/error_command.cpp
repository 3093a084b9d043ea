// `tovar error`: the driver's description of status codes in one of its six
// message languages.
#include "cli_args.h"
#include "commands.h"
#include "driver_session.h"
#include "zu/text/Text.h"

namespace tovarcli {

namespace {

const char kHelp[] =
    "Usage: tovar error CODE... [--lang en|fr|de|jp|ko|ch]\n"
    "\n"
    "Prints the driver's description of each status CODE, given in decimal\n"
    "(-1074135024) or hexadecimal (0xBFFA0010), one line per code. A code that\n"
    "has no description is reported on standard error, exit code 1.\n"
    "\n"
    "Options:\n"
    "  --lang L    message language (any case): en English (default), fr French,\n"
    "              de German, jp Japanese, ko Korean, ch Simplified Chinese (Korean\n"
    "              and Chinese show English texts)\n"
    "  --help      show this help\n";

// success supplies the line printed for status 0, one per language.
struct Language {
    const char* code;
    const char* success;  // the driver describes failures and warnings only
};

// Matched against the lower-cased --lang value; the codes are distinct, so at most one entry
// matches.
const Language kLanguages[] = {
    {"en", "Success."},
    {"fr", "Opération réussie."},
    {"de", "Vorgang erfolgreich."},
    {"jp", "正常に終了しました。"},
    {"ko", "Success."},
    {"ch", "Success."},
};

// Texts the driver gives in place of a description.
bool isDescription(const std::string& text) {
    // rfind(prefix, 0) == 0 is a prefix test, so an empty text or one starting with either
    // placeholder is not a description.
    return !text.empty() && text.rfind("Error description not found", 0) != 0 &&
           text.rfind("Could not retrieve error description", 0) != 0;
}

}  // namespace

// Returns 2 for usage errors (a missing or unparsable code, an unknown language) before any driver
// call, 1 when the driver fails or any code lacks a description, and 0 otherwise. All codes are
// parsed first, so one bad code stops the command with no output.
int runError(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParsedArgs parsed = parseArgs(args, {{"--lang", true}});
    if (parsed.help) {
        out << kHelp;
        return 0;
    }
    if (!parsed.error.empty() || parsed.positionals.empty()) {
        err << "tovar error: " << (!parsed.error.empty() ? parsed.error : "missing CODE")
            << "\nRun 'tovar error --help' for the arguments.\n";
        return 2;
    }
    std::vector<std::int32_t> codes;
    for (const std::string& text : parsed.positionals) {
        std::int32_t code;
        if (!parseStatusCode(text, code)) {
            err << "tovar error: '" << text
                << "' is not a status code (decimal, or hexadecimal with 0x)\n";
            return 2;
        }
        codes.push_back(code);
    }
    const std::string lang = zu::text::lowerAscii(parsed.get("--lang", "en"));
    const Language* language = nullptr;
    for (const Language& l : kLanguages) {
        if (lang == l.code) language = &l;
    }
    if (language == nullptr) {
        err << "tovar error: unknown language '" << parsed.get("--lang", "")
            << "' (en, fr, de, jp, ko, ch)\n";
        return 2;
    }

    int rc = 0;
    try {
        // Descriptions without a session are given in the language of the
        // latest session opened in the process: a simulated session with the
        // wanted language selects it.
        if (lang != "en") {
            // The session closes again at the end of this block; only its effect on the language
            // is needed. English skips it.
            DriverSession select("", "Simulate=1, DriverSetup=Model:7302;Language:" + lang);
        }
        for (const std::int32_t code : codes) {
            std::string text = language->success;
            // Non-zero codes go to the driver without a session. A failing call throws, ends the
            // run with status 1 and skips the codes after it.
            if (code != 0) {
                ViChar message[256] = {0};
                check(0, Tovar_error_message(VI_NULL, code, message), "error message");
                // Converted from the chosen language's text to UTF-8.
                text = messageToUtf8(message, lang);
            }
            if (!isDescription(text)) {
                err << "tovar error: " << hexStatus(code) << ' ' << code
                    << ": no description: the code is not a status of this driver stack, or "
                       "its error description files (share/tovar) were not found\n";
                rc = 1;
                // A code without a description sets the exit status, but the remaining codes are
                // still printed.
                continue;
            }
            out << hexStatus(code) << ' ' << code << ": " << text << '\n';
        }
    } catch (const DriverError& e) {
        err << "tovar error: " << e.what() << '\n';
        return 1;
    }
    return rc;
}

}  // namespace tovarcli
