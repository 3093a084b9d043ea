// The driver subcommands of the `tovar` CLI (each in <name>_command.cpp).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tovarcli {

int runAttributes(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runDemo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runDevices(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runError(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runGenerate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// `tovar panel` (panel_command.cpp; panel_unavailable.cpp in builds without it).
int runPanel(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runScript(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// `tovar --version`: this tool's version and the driver library's revision.
int runVersion(const char* toolVersion, std::ostream& out, std::ostream& err);

}  // namespace tovarcli
