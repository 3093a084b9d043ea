// The driver subcommands in a build without the driver library.
#include "commands.h"

namespace tovarcli {

namespace {

// The common failure for every driver subcommand: one line on err, nothing on out, and exit status
// 1.
int unavailable(const char* name, std::ostream& err) {
    err << "tovar " << name << ": not available: this build of tovar has no driver library\n";
    return 1;
}

}  // namespace

int runAttributes(const std::vector<std::string>&, std::ostream&, std::ostream& err) {
    return unavailable("attributes", err);
}
int runDemo(const std::vector<std::string>&, std::ostream&, std::ostream& err) {
    return unavailable("demo", err);
}
int runDevices(const std::vector<std::string>&, std::ostream&, std::ostream& err) {
    return unavailable("devices", err);
}
int runError(const std::vector<std::string>&, std::ostream&, std::ostream& err) {
    return unavailable("error", err);
}
int runGenerate(const std::vector<std::string>&, std::ostream&, std::ostream& err) {
    return unavailable("generate", err);
}
int runScript(const std::vector<std::string>&, std::ostream&, std::ostream& err) {
    return unavailable("script", err);
}
// Unlike the others, this still prints the tool's own version on out, but it returns 1 because the
// driver revision is unavailable.
int runVersion(const char* toolVersion, std::ostream& out, std::ostream& err) {
    out << "tovar " << toolVersion << '\n';
    err << "tovar: driver revision not available: this build of tovar has no driver library\n";
    return 1;
}

}  // namespace tovarcli
