// `tovar panel`: the soft front panel, served to a browser on this machine.
#include <signal.h>

#include <sodium.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "cli_args.h"
#include "commands.h"
#include "panel_server.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/SystemDirs.h"

namespace tovarcli {

namespace {

const char kHelp[] =
    "Usage: tovar panel [options]\n"
    "\n"
    "Serves the soft front panel on 127.0.0.1: open a session, set each channel's\n"
    "waveform, download arbitrary waveforms and sequences, start generation and watch\n"
    "the captured output, browse attributes and the call trace. Prints the page's\n"
    "address with its access token and serves until interrupted (Ctrl+C).\n"
    "\n"
    "Options (defaults in brackets):\n"
    "  --resource R   resource the page proposes [Dev1]\n"
    "  --options O    option string the page proposes [Simulate=1]\n"
    "  --port P       TCP port on 127.0.0.1 [0: a free port]\n"
    "  --open         open the page in the desktop's browser (xdg-open, or $BROWSER)\n"
    "  --help         show this help\n";

// A private page that sends the browser on to the panel: the token stays off every
// command line (a browser's arguments are visible to other users).
bool openBrowser(const std::string& workDir, const std::string& url, std::string& error) {
    // The redirect page is written into the panel's work folder, next to the captures, and is
    // removed with that folder when the panel ends.
    const std::string page = workDir + "/open.html";
    const std::string html =
        "<!doctype html><meta charset=\"utf-8\"><meta name=\"referrer\" content=\"no-referrer\">"
        "<meta http-equiv=\"refresh\" content=\"0;url=" +
        url + "\"><title>Tovar panel</title><a href=\"" + url + "\">Tovar panel</a>\n";
    // Mode 0600, in the panel's private folder.
    platform::AtomicWriteError failure;
    // If the page cannot be written, no browser is started; the caller then tells the user to open
    // the printed address themselves.
    if (!platform::writeFileAtomically(page, html, &failure, {}, false)) {
        error = "cannot write " + page;
        return false;
    }
    const char* browser = std::getenv("BROWSER");
    // A non-empty $BROWSER replaces xdg-open. Either program receives only the file path, so the
    // token-bearing URL appears only inside the file.
    const std::string program = browser != nullptr && *browser != 0 ? browser : "xdg-open";
    return platform::startDetached(program, {page}, error);
}

}  // namespace

// Steps, in order: parse and check the arguments; start libsodium; draw the token and the folder
// name; create the folder; set up the trace file; block the stop signals; bind and serve; remove
// the folder. Usage mistakes return 2 and runtime failures return 1.
int runPanel(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParsedArgs parsed = parseArgs(
        args, {{"--resource", true}, {"--options", true}, {"--port", true}, {"--open", false}});
    if (parsed.help) {
        out << kHelp;
        return 0;
    }
    if (!parsed.error.empty() || !parsed.positionals.empty()) {
        err << "tovar panel: "
            << (parsed.error.empty() ? "unexpected argument '" + parsed.positionals[0] + "'"
                                     : parsed.error)
            << "\nRun 'tovar panel --help' for the options.\n";
        return 2;
    }
    std::int64_t port = 0;
    // An absent --port leaves 0, which bind() turns into any free port. Negative values and values
    // above 65535 are refused before anything is created.
    if (parsed.has("--port") &&
        (!parseInt64(parsed.get("--port", ""), port) || port < 0 || port > 65535)) {
        err << "tovar panel: --port: '" << parsed.get("--port", "")
            << "' is not a port number (0 to 65535)\n";
        return 2;
    }
    // sodium_init has to succeed before randombytes_buf may be used for the token and the folder
    // name.
    if (sodium_init() < 0) {
        err << "tovar panel: the random number generator cannot start\n";
        return 1;
    }
    unsigned char secret[32];
    // Thirty-two random bytes become a 64-character hex token. sodium_bin2hex needs room for the
    // terminating NUL, hence the extra byte.
    randombytes_buf(secret, sizeof secret);
    char hex[sizeof secret * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, secret, sizeof secret);

    // Captures, uploads and the trace go to a private folder, named at random.
    unsigned char suffix[6];
    // Six random bytes give the 12 hex characters of the folder-name suffix.
    randombytes_buf(suffix, sizeof suffix);
    char suffixHex[sizeof suffix * 2 + 1];
    sodium_bin2hex(suffixHex, sizeof suffixHex, suffix, sizeof suffix);
    const std::string tempRoot = platform::tempDirectory();
    const std::string workDir = tempRoot + "tovar-panel-" + suffixHex;
    // The capture path travels in the DriverSetup text, where ';' and ',' separate entries.
    if (workDir.find_first_of(";,") != std::string::npos) {
        err << "tovar panel: the temporary folder " << workDir << " must not contain ';' or ','\n";
        return 1;
    }
    std::string error;
    // An existing path is refused rather than reused, so the panel only ever writes into a folder
    // it has just created itself with private permissions.
    if (std::filesystem::exists(workDir) ||
        !platform::makePrivateDirectory(tempRoot, workDir, &error)) {
        err << "tovar panel: cannot create the private folder " << workDir
            << (error.empty() ? std::string() : ": " + error) << '\n';
        return 1;
    }

    PanelConfig config;
    config.token = hex;
    config.workDir = workDir;
    config.defaultResource = parsed.get("--resource", "Dev1");
    config.defaultOptions = parsed.get("--options", "Simulate=1");
    // The live trace: the recorder writes where TOVAR_TRACE_FILE says, from the first call;
    // without it, into the panel's folder.
    const char* traceEnv = std::getenv("TOVAR_TRACE_FILE");
    if (traceEnv != nullptr && *traceEnv != 0) {
        config.traceFile = traceEnv;
    } else {
        config.traceFile = workDir + "/trace.jsonl";
        // The variable is overwritten in this process before any session opens, so the recorder,
        // reading it from the first driver call, writes where the panel's trace view reads.
        setenv("TOVAR_TRACE_FILE", config.traceFile.c_str(), 1);
    }

    // SIGINT and SIGTERM end the server from a thread of their own.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The signals are blocked before the server creates any threads. Threads created afterwards
    // inherit the mask, so SIGINT and SIGTERM stay pending for sigwait instead of ending the
    // process.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    int rc = 0;
    {
        // The server lives in this inner scope so that its destructor closes the driver session
        // before remove_all deletes the folder holding the capture and trace files.
        PanelServer server(config);
        // bind returns the port actually bound, which matters when port 0 asked for any free port,
        // or -1 with error set.
        const int bound = server.bind(int(port), error);
        if (bound < 0) {
            err << "tovar panel: " << error << '\n';
            rc = 1;
        } else {
            const std::string url =
                "http://127.0.0.1:" + std::to_string(bound) + "/?token=" + config.token;
            out << "Tovar panel: " << url << "\nPress Ctrl+C to stop." << std::endl;
            if (parsed.has("--open") && !openBrowser(workDir, url, error)) {
                err << "tovar panel: " << error << " (open the address above yourself)"
                    << std::endl;
            }
            std::atomic<bool> signalled{false};
            // The waiter sleeps in sigwait until a stop signal arrives, then records that in
            // signalled and calls server.stop(), which makes serve() return on the main thread.
            std::thread waiter([&] {
                int signal = 0;
                sigwait(&stopSignals, &signal);
                signalled = true;
                server.stop();
            });
            server.serve();
            // A server that stopped by itself still has the waiter waiting.
            if (!signalled) pthread_kill(waiter.native_handle(), SIGTERM);
            waiter.join();
            out << "tovar panel: stopped" << std::endl;
        }
    }
    std::error_code ignored;
    // Passing an error_code makes cleanup failures silent instead of throwing after the server has
    // stopped.
    std::filesystem::remove_all(workDir, ignored);
    return rc;
}

}  // namespace tovarcli
