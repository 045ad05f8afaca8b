// What the commands that drive a whole Workspace share: their messages on standard error
// and the model they open.
#pragma once

#include "platform/message_sink.h"

#include <QString>
#include <QStringList>

#include <string>
#include <utility>

class QCommandLineParser;
class QTextStream;

namespace velura {
class Workspace;
}

namespace velura::cli {

// Messages of the Workspace on standard error, each line after the command's prefix;
// remembers whether an error was among them.
class CommandMessages final : public IMessageSink {
public:
    CommandMessages(QTextStream& err, QString prefix) : err_(err), prefix_(std::move(prefix)) {}
    void ShowWarning(const std::string& text) override { Print(text); }
    void ShowError(const std::string& text) override
    {
        failed = true;
        Print(text);
    }
    bool failed = false;

private:
    void Print(const std::string& text);
    QTextStream& err_;
    QString prefix_;
};

// The optional MODEL argument of the commands that open a model.
void AddModelArgument(QCommandLineParser& parser);
// The -o OUT option of the commands that save textures.
void AddTextureOutputOption(QCommandLineParser& parser);

// Starts the Workspace as the window does (settings read, default sphere) and opens the
// model named by the only positional argument, if any. Returns 0, or the exit status after
// printing the reason on err.
int OpenModel(Workspace& ws, const QStringList& positional, const QString& prefix, QTextStream& err);

} // namespace velura::cli
