// velura-cli: the Workspace driven from the command line, for batch work.
#pragma once

#include <QStringList>

class QTextStream;

namespace velura::cli {

// Exit status of a command.
enum ExitCode : int { Ok = 0, Failed = 1, BadArguments = 2 };

// Runs the command named by args[1] (args[0] is the program); writes results to out and
// reasons to err.
int Run(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace velura::cli
