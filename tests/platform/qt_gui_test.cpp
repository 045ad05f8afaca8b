// Loading the Qt GUI module: the first candidate that exists, and a failure that names the
// file and the loader's reason.
#include "platform/qt_gui.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace velura {
namespace {

using testing::TempDir;

std::string LoadFailure(const std::vector<std::filesystem::path>& candidates)
{
    try {
        LoadQtGui(candidates);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "loaded";
}

TEST(QtGuiModule, TheFirstCandidateThatExistsIsLoaded)
{
    TempDir dir;
    const std::filesystem::path built = VELURA_QTGUI_PATH;
    const QtGui& face = LoadQtGui({dir.path() / QtGuiModuleName, built});
    EXPECT_EQ(&face, &LoadedQtGui()) << "the module the program loads is the one built";
}

TEST(QtGuiModule, AFailureNamesTheFileAndWhy)
{
    TempDir dir;
    const auto missing = dir.path() / QtGuiModuleName;
    const auto text = dir.path() / "text.so";
    std::ofstream(text) << "not a library\n";
    const struct {
        std::vector<std::filesystem::path> candidates;
        std::filesystem::path named;
        const char* why;
    } cases[] = {
        {{missing}, missing, "No such file"},
        {{missing, text}, text, "text.so"}, // the loader's own words differ between versions
        {{"/proc/self/exe"}, "/proc/self/exe", ""},
    };
    for (const auto& c : cases) {
        const std::string failure = LoadFailure(c.candidates);
        EXPECT_EQ(failure.rfind("cannot load " + c.named.string() + ": ", 0), 0u) << failure;
        EXPECT_NE(failure.find(c.why), std::string::npos) << failure;
        EXPECT_GT(failure.size(), ("cannot load " + c.named.string() + ": ").size()) << "no reason given";
        EXPECT_EQ(failure.find(c.named.string() + ": " + c.named.string()), std::string::npos) << "named twice";
    }
}

} // namespace
} // namespace velura
