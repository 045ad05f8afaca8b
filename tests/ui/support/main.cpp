// Runs the GUI tests inside one QApplication, offscreen unless told otherwise. The OpenGL
// tests ask for xcb; without an X display to reach they fall back to offscreen and skip.
#include <gtest/gtest.h>

#include <QApplication>

#include <dlfcn.h>
#include <link.h>

namespace {

// Keeps every library loaded till the process ends: the GL driver would be unloaded with the
// display, and the leak report could then name none of the frames of what the driver keeps.
void PinLoadedLibraries()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && *info->dlpi_name)
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const bool wantsX = qgetenv("QT_QPA_PLATFORM") == "xcb";
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || (wantsX && qEnvironmentVariableIsEmpty("DISPLAY")))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velura"));
    // Each test closes its windows; the application itself must outlive them.
    QApplication::setQuitOnLastWindowClosed(false);
    const int result = RUN_ALL_TESTS();
    PinLoadedLibraries();
    return result;
}
