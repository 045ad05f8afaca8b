// The program: splash, main window, message loop.
#include "app/failure_reason.h"
#include "bake/worker.h"
#include "ui/application.h"
#include "ui/dialogs/about_dlg.h"
#include "ui/main_frm.h"
#include "ui/splash_frm.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// The first argument, when it names an existing file, is the model to open at start. Taken
// as the bytes given: a name that is not UTF-8 would not survive Qt's list of arguments.
std::filesystem::path ModelFileArgument(int argc, char** argv)
{
    if (argc < 2)
        return {};
    const std::filesystem::path file(argv[1]);
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec) ? file : std::filesystem::path();
}

} // namespace

int main(int argc, char* argv[])
{
    // The version installed, as the About dialog shows it, without a window.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("velura %s\n", velura::ui::ProgramVersionText().toUtf8().constData());
        return 0;
    }
    velura::ui::TApplication app(argc, argv);
    // The settings folder is named after the program.
    QCoreApplication::setApplicationName(QStringLiteral("velura"));

    auto splash = std::make_unique<velura::ui::TSplashFrm>();
    splash->show();
    QApplication::processEvents();

    // The threads of the parallel loops, started while memory is plentiful: started later,
    // on demand, one that cannot be made would end the program.
    std::string noThreads;
    try {
        velura::StartParallelWorkers();
    } catch (...) {
        noThreads = "Not all worker threads could be started.\n" + velura::CurrentFailureReason();
    }

    // QApplication has taken its own options out of argv.
    velura::ui::TMainFrm mainFrm(ModelFileArgument(argc, argv));
    // From here a failure escaping a handler is shown by the window, which keeps running.
    app.AttachMessageSink(&mainFrm);
    mainFrm.show();
    splash->raise();
    if (!noThreads.empty())
        mainFrm.ShowError(noThreads);

    // The splash stays a second without holding up the window behind it.
    QTimer::singleShot(1000, &app, [&splash] { splash.reset(); });
    const int result = QApplication::exec();
    splash.reset();
    return result;
}
