// The program: splash, main window, message loop.
#include "ui/application.h"
#include "ui/main_frm.h"
#include "ui/splash_frm.h"

#include <QApplication>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

#include <filesystem>
#include <memory>

namespace {

// The first argument, when it names an existing file, is the model to open at start.
std::filesystem::path ModelFileArgument(const QStringList& arguments)
{
    if (arguments.size() < 2 || !QFileInfo(arguments.at(1)).isFile())
        return {};
    return std::filesystem::path(arguments.at(1).toStdU16String());
}

} // namespace

int main(int argc, char* argv[])
{
    velura::ui::TApplication app(argc, argv);
    // The settings folder is named after the program.
    QCoreApplication::setApplicationName(QStringLiteral("velura"));

    auto splash = std::make_unique<velura::ui::TSplashFrm>();
    splash->show();
    QApplication::processEvents();

    velura::ui::TMainFrm mainFrm(ModelFileArgument(QCoreApplication::arguments()));
    // From here a failure escaping a handler is shown by the window, which keeps running.
    app.AttachMessageSink(&mainFrm);
    mainFrm.show();
    splash->raise();

    // The splash stays a second without holding up the window behind it.
    QTimer::singleShot(1000, &app, [&splash] { splash.reset(); });
    const int result = QApplication::exec();
    splash.reset();
    return result;
}
