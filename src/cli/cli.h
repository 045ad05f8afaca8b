// velura-cli: the Workspace driven from the command line, for batch work.
#pragma once

#include "cli/command_options.h"

#include <string>
#include <vector>

namespace velura::cli {

// Runs the command named by args[1] (args[0] is the program), the arguments as the bytes
// the program was given; writes results to out and reasons to err.
int Run(const std::vector<std::string>& args, Output& out, Output& err);

} // namespace velura::cli
