// Loading the Qt GUI module: the first candidate that exists, and a failure that names the
// file and the loader's reason.
#include "platform/qt_gui.h"

#include "platform/image_structure.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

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

// The common PNG files are read without asking Qt anything, on the word that Qt would decode
// them straight into the program's layout, unturned (so the memory they need is the same):
// every 8-bit RGB and RGBA file of the suite, interlaced, with a transparent colour or gamma,
// is held to that word.
TEST(QtGuiModule, QtDecodesEveryCommonPngStraightIntoTheProgramsLayout)
{
    int held = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(VELURA_FIXTURES) / "png")) {
        if (entry.path().extension() != ".png")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream read;
        read << in.rdbuf();
        const std::string bytes = read.str();
        PngLayout png;
        if (!CheckPngChunks(bytes, png).empty() || png.bitDepth != 8 || (png.colorType != 2 && png.colorType != 6))
            continue;
        const QtImageFacts facts = LoadedQtGui().OpenDecoder(bytes, "png")->Facts();
        EXPECT_TRUE(facts.sizeKnown) << entry.path();
        EXPECT_EQ(facts.width, static_cast<int>(png.width)) << entry.path();
        EXPECT_EQ(facts.height, static_cast<int>(png.height)) << entry.path();
        EXPECT_TRUE(facts.programLayout) << entry.path();
        EXPECT_FALSE(facts.transformed) << entry.path();
        ++held;
    }
    EXPECT_GT(held, 20);
}

} // namespace
} // namespace velura
