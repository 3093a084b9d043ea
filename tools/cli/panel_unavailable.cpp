// `tovar panel` in a build without the HTTP server library (cpp-httplib) or the driver.
#include "commands.h"

namespace tovarcli {

int runPanel(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << "Usage: tovar panel\n\nNot available: this build of tovar has no panel (it needs "
               "the driver library and cpp-httplib).\n";
        return 0;
    }
    err << "tovar panel: not available: this build of tovar has no panel (it needs the driver "
           "library and cpp-httplib)\n";
    return 1;
}

}  // namespace tovarcli
