// `tovar script check`: parses a generation script through the driver's
// script-parsing entry and lists what the parser found.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "TovarScript.hpp"
#include "cli_args.h"
#include "commands.h"

namespace tovarcli {

namespace {

const char kHelp[] =
    "Usage: tovar script check FILE\n"
    "\n"
    "Parses the generation scripts in FILE with the driver's script parser and\n"
    "prints, for each script, the waveforms it generates and the script triggers\n"
    "it uses. A syntax error is printed as FILE:LINE:COLUMN: message, exit code 1.\n"
    "The script language is described in the tovar(1) manual page.\n"
    "\n"
    "Options:\n"
    "  --help    show this help\n";

// Questions the parser answers for each script.
constexpr std::uint32_t kWaveformsOfScripts = 0;
constexpr std::uint32_t kTriggersOfScripts = 1;

// Status of the driver when neither the back-end nor its parser can be loaded.
constexpr long kLoadFailure = -52005;

// Encodes one wchar_t as UTF-8 by code-point range: one byte below 0x80, two below 0x800, three
// below 0x10000, four up to 0x10FFFF; 0xE9 becomes C3 A9. Larger values become the replacement
// character U+FFFD.
void appendUtf8(std::string& out, wchar_t wc) {
    const auto c = static_cast<std::uint32_t>(wc);
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += "\xEF\xBF\xBD";
    }
}

std::string utf8(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) appendUtf8(out, c);
    return out;
}

// The whole file; false with the system's reason when it cannot be read.
bool readScriptFile(const std::string& path, std::string& text, std::string& problem) {
    std::error_code ec;
    // A directory gets its own message before fopen, since opening one for reading can succeed on
    // some systems.
    if (std::filesystem::is_directory(path, ec)) {
        problem = "it is a directory";
        return false;
    }
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        problem = std::strerror(errno);
        return false;
    }
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    // fread returning 0 ends the loop at end of file and on error alike; ferror tells the two
    // apart.
    const bool failed = std::ferror(file) != 0;
    // errno is saved before fclose, which may change it.
    const int error = errno;
    std::fclose(file);
    if (failed) {
        problem = std::strerror(error);
        return false;
    }
    return true;
}

}  // namespace

int runScript(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Exit codes: 0 on success, 1 for an unreadable file or a rejected script, 2 for bad
    // arguments.
    const ParsedArgs parsed = parseArgs(args, {});
    if (parsed.help) {
        out << kHelp;
        return 0;
    }
    if (!parsed.error.empty() || parsed.positionals.size() != 2 ||
        parsed.positionals[0] != "check") {
        err << "tovar script: "
            << (!parsed.error.empty() ? parsed.error : std::string("expected 'check FILE'"))
            << "\nRun 'tovar script --help' for the arguments.\n";
        return 2;
    }
    const std::string& path = parsed.positionals[1];
    std::string script, problem;
    if (!readScriptFile(path, script, problem)) {
        err << "tovar script: cannot read '" << path << "': " << problem << '\n';
        return 1;
    }

    // What the parser reports: 0 the waveforms of each script, 1 its script triggers.
    nTOVAR240::ScriptEntries waveforms, triggers;
    long status;
    try {
        // The trigger query runs only after the waveform query succeeds, so a syntax error is
        // reported once.
        status = nTOVAR240::Tovar_parseScript(kWaveformsOfScripts, script, waveforms);
        if (status >= 0)
            status = nTOVAR240::Tovar_parseScript(kTriggersOfScripts, script, triggers);
    } catch (const std::exception& e) {
        err << "tovar script: " << path << ": " << e.what() << '\n';
        return 1;
    }
    // The load failure status is tested before the general negative case so that it gets its own
    // message.
    if (status == kLoadFailure) {
        err << "tovar script: script checking is not available: the back-end library or "
               "its script parser cannot be loaded\n";
        return 1;
    }
    if (status < 0) {
        // A syntax error comes as one entry "error": line, column, message.
        const auto& entries = waveforms.empty() ? triggers : waveforms;
        // Only exactly one entry named error holding three strings is printed as FILE:LINE:COLUMN:
        // message; any other failure shows the status in hex.
        if (entries.size() == 1 && entries[0].first == L"error" && entries[0].second.size() == 3) {
            const auto& where = entries[0].second;
            err << path << ':' << utf8(where[0]) << ':' << utf8(where[1]) << ": " << utf8(where[2])
                << '\n';
        } else {
            err << "tovar script: " << path << ": the parser rejected the script (status "
                << hexStatus(static_cast<std::int32_t>(status)) << ")\n";
        }
        return 1;
    }
    // Joins the names, each after a space, and prints (none) for an empty list.
    auto names = [](const std::vector<std::wstring>& list) {
        std::string text;
        for (const auto& name : list) text += ' ' + utf8(name);
        return text.empty() ? std::string(" (none)") : text;
    };
    // Scripts follow the waveform query's order; triggers are matched by script name, and a script
    // with no trigger entry shows (none).
    for (const auto& entry : waveforms) {
        std::vector<std::wstring> used;
        for (const auto& other : triggers) {
            if (other.first == entry.first) used = other.second;
        }
        out << "script " << utf8(entry.first) << "\n  waveforms:" << names(entry.second)
            << "\n  triggers: " << names(used) << '\n';
    }
    return 0;
}

}  // namespace tovarcli
