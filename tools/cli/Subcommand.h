// One subcommand of the `tovar` CLI.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tovarcli {

// args: the arguments after the subcommand name. Returns the exit code: 0 success,
// 1 failure, 2 usage error. Every subcommand answers --help on `out` with 0.
using SubcommandFn = int (*)(const std::vector<std::string>& args, std::ostream& out,
                             std::ostream& err);

struct Subcommand {
    const char* name;
    const char* summary;
    SubcommandFn run;
};

}  // namespace tovarcli
