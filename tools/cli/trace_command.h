// The `tovar trace` subcommand: reading and exporting call traces.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tovarcli {

// args: everything after "trace". Returns the process exit code: 0 success, 1 failure
// (unreadable or malformed file, unknown call), 2 usage error.
int runTrace(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tovarcli
