// What the commands that drive a whole Workspace share: their messages on standard error
// and the model they open.
#pragma once

#include "cli/command_options.h"
#include "cli/setting_overrides.h"
#include "platform/message_sink.h"

#include <QStringList>

#include <functional>
#include <string>
#include <vector>

namespace velura {
class Workspace;
}

namespace velura::cli {

// Messages of the Workspace on standard error, each line after the command's prefix, as the
// bytes they hold (file names included). An error counts as the command's failure said.
class CommandMessages final : public IMessageSink {
public:
    explicit CommandMessages(CommandIo& io) : io_(io) {}
    void ShowWarning(const std::string& text) override { Print(text); }
    void ShowError(const std::string& text) override
    {
        SayingFailure();
        io_.failureSaid = true;
        Print(text);
    }

private:
    void Print(const std::string& text);
    CommandIo& io_;
};

// Starts the Workspace as the window does (settings read but no folder made, default sphere),
// puts the --set overrides in force for this run (before the model is read, so that the
// memory budget and the rotation are theirs), calls beforeModel, when given, for work that
// may go on while the model is read, and opens the model named by the only positional
// argument, if any. Returns 0, or the exit status after printing the reason.
int OpenModel(Workspace& ws, CommandIo& io, const std::vector<SettingOverride>& overrides = {},
              const std::function<void()>& beforeModel = {});

// The model named by the positional arguments, empty for none. Returns 0, or the exit status
// after refusing more than one or a name that is no file.
int ModelArgument(CommandIo& io, std::filesystem::path& model);

} // namespace velura::cli
