// The settings record against its file Setup.ini: reading, validation, the text written, and
// loading and saving in a folder that may be hostile.
#include "support/temp_dir.h"
#include "support/file_bytes.h"
#include "app/settings.h"
#include "platform/file_error.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <string>

namespace velura {

// Failures print the whole record as the file would hold it.
void PrintTo(const Settings& s, std::ostream* os) { *os << "\n" << WriteSettingsText("", s, s.MaximizedWindow); }

namespace {

using testing::TempDir;

using testing::Slurp;

void Spit(const std::filesystem::path& p, std::string_view bytes)
{
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

Settings ValidatedDefaults()
{
    Settings s;
    ValidateSettings(s);
    return s;
}

Settings ReadAndValidate(std::string_view text)
{
    Settings s;
    ReadSettingsText(text, s);
    ValidateSettings(s);
    return s;
}

// Every field away from its default and inside its range, with values whose shortest text
// has many digits, so a field missing from the key table or a lossy number format shows.
Settings OddSettings()
{
    Settings s;
    s.TxWidth = 2048;
    s.MeshTexure = false;
    s.FullBright = false;
    s.RotateX = 0.1 + 0.2;
    s.RotateY = -179.99999999999997;
    s.RotateZ = 1e-7 / 3;
    s.PreViewZoom = 1.4999999999999998;
    s.SoDir = 4;
    s.Ka = 1.0 / 3;
    s.Kd = 0.7;
    s.Ks = 2.0 / 3;
    s.Kp = 0.7;
    s.ShadingType = 3;
    s.LightingType = 0;
    s.SelfShadow = 37;
    s.BakeType = 1;
    s.FileOverWrite = true;
    s.useDirect2D = true;
    s.EditScaleFactor = 1.0000000000000002;
    s.EditScaleMax = 2677.5;
    s.EditScaleMin = 200.125;
    s.SoObjWidth = 1000;
    s.DepthMapWidth = 700;
    s.isLensLight = true;
    s.SumiLine = 9.999999f;
    s.SumiArea = 0.1f;
    s.SumiStrength = 1.0f / 3;
    s.SumiEdge = 0.0f;
    s.SumiBlack = 0.3f;
    s.SumiWhite = 0.99999994f;
    s.AOValue = 1;
    s.AOWidth = 100;
    s.AOParticle = 99;
    s.MaximizedWindow = true;
    return s;
}

TEST(SettingsKeys, NameEachKeyOnce)
{
    // The file's names are case-insensitive, so two entries differing only in case would
    // read the same line.
    std::set<std::string> names;
    for (const SettingsKey& key : SettingsKeys()) {
        std::string name = std::string(key.section) + "/" + key.key;
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(names.insert(name).second) << "twice: " << name;
    }
}

TEST(SettingsText, RoundTripKeepsEveryValueExactly)
{
    // A field left out of the key table, or pointed at twice, would come back as its default.
    const Settings odd = OddSettings();
    Settings validated = odd;
    ValidateSettings(validated);
    ASSERT_EQ(validated, odd) << "the odd values must lie inside their ranges";

    const std::string text = WriteSettingsText("", odd, odd.MaximizedWindow);
    Settings back;
    ReadSettingsText(text, back);
    EXPECT_EQ(back, odd);

    // A key that is missing or unreadable keeps what the field held, not the built-in default.
    Settings over = odd;
    ReadSettingsText("[Shading]\nKp=nan\nKa=0.5\n", over);
    Settings expected = odd;
    expected.Ka = 0.5;
    EXPECT_EQ(over, expected);
}

TEST(SettingsText, ValuesAsReadAndValidated)
{
    struct Case {
        const char* text;
        void (*expect)(Settings&); // applied to the validated defaults
    };
    const Case cases[] = {
        {"", [](Settings&) {}},
        // Texture size: only the three sizes; the depth map is clamped only.
        {"[Setup]\nTxWidth=700", [](Settings&) {}},
        {"[Setup]\nTxWidth=1023", [](Settings&) {}},
        {"[Setup]\nTxWidth=1024", [](Settings& s) { s.TxWidth = 1024; }},
        {"[Setup]\nTxWidth=2048", [](Settings& s) { s.TxWidth = 2048; }},
        {"[Setup]\nDepthMapWidth=100", [](Settings& s) { s.DepthMapWidth = 512; }},
        {"[Setup]\nDepthMapWidth=4096", [](Settings& s) { s.DepthMapWidth = 2048; }},
        {"[Setup]\nDepthMapWidth=700", [](Settings& s) { s.DepthMapWidth = 700; }},
        {"[Setup]\nSoDir=9", [](Settings& s) { s.SoDir = 5; }},
        {"[Setup]\nSoDir=-3", [](Settings& s) { s.SoDir = 0; }},
        {"[Setup]\nPreViewZoom=3", [](Settings& s) { s.PreViewZoom = 1.5; }},
        {"[Setup]\nRotateY=-500.5", [](Settings& s) { s.RotateY = -180; }},
        {"[Sumi]\nLine=0", [](Settings& s) { s.SumiLine = 1; }},
        {"[Sumi]\nWhite=7", [](Settings& s) { s.SumiWhite = 1; }},
        {"[Bake]\nType=1", [](Settings& s) { s.BakeType = 1; }},
        {"[AmbientOcclusions]\nValue=150\nWidth=0\nParticle=-4",
         [](Settings& s) { s.AOValue = 100; s.AOWidth = 1; s.AOParticle = 1; }},
        {"[Setup]\nMaximized Window=1\nFile OverWrite=1",
         [](Settings& s) { s.MaximizedWindow = s.FileOverWrite = true; }},
        {"[Setup]\nMemoryBudgetMB=4096", [](Settings& s) { s.MemoryBudgetMB = 4096; }},
        {"[Setup]\nMemoryBudgetMB=-5", [](Settings& s) { s.MemoryBudgetMB = 0; }},
        {"[Setup]\nMemoryBudgetMB=2000000000", [](Settings& s) { s.MemoryBudgetMB = 1 << 24; }},
        {"[Setup]\nLive Bake=0", [](Settings& s) { s.isLiveBake = false; }},
        // A key that is missing keeps its default; Kp's is 0.
        {"[Shading]\nKa=0.5", [](Settings& s) { s.Ka = 0.5; s.Kp = 0; }},
        // Decimal comma, as a file written under a comma locale holds it.
        {"[Shading]\nKa=0,5\nKp=12,25", [](Settings& s) { s.Ka = 0.5; s.Kp = 12.25; }},
        {"[Sumi]\nArea=0,25", [](Settings& s) { s.SumiArea = 0.25f; }},
        {"[Shading]\nKa=  .5 \nKd=+0.125\nKs=5e-1", [](Settings& s) { s.Ka = 0.5; s.Kd = 0.125; s.Ks = 0.5; }},
        // Not a finite number of the type: the default, never NaN or a clamped infinity.
        {"[Shading]\nKa=nan\nKd=inf\nKs=-inf\nKp=1e999", [](Settings&) {}},
        {"[Shading]\nKa=abc\nKd=\nKs=0.5x\nKp=1,2,3", [](Settings&) {}},
        {"[Shading]\nKa=0,5.0\nKd=0x1p-2\nKs=+-0.5\nKp=NAN", [](Settings&) {}},
        {"[Sumi]\nArea=1e39\nEdge=-1e39\nBlack=nan", [](Settings&) {}},
        // Booleans: any non-zero integer is true; what is not an integer keeps the default.
        {"[Setup]\nFile OverWrite=2\nisLensLight=-1\nMeshTexure=0", [](Settings& s) {
             s.FileOverWrite = s.isLensLight = true;
             s.MeshTexure = false;
         }},
        {"[Setup]\nFile OverWrite=yes\nisLensLight=1.5\nMeshTexure=false", [](Settings&) {}},
        {"[Setup]\nFile OverWrite=99999999999\nuseDirect2D=true", [](Settings&) {}},
        // Integers: optional sign and decimal digits within 32 bits, or the default.
        {"[Shading]\nSelfShadow= +50 ", [](Settings& s) { s.SelfShadow = 50; }},
        {"[Shading]\nSelfShadow=2147483648", [](Settings&) {}},
        {"[Shading]\nSelfShadow=-2147483649", [](Settings&) {}},
        {"[Shading]\nSelfShadow=0x10\nShadingType=1e0\nLightingType=2abc", [](Settings&) {}},
        {"[Shading]\nSelfShadow=--5\nShadingType=+\nLightingType=-", [](Settings&) {}},
        // Names are case-insensitive; a key counts only in its own section.
        {"[SETUP]\ntxwidth=1024\n[shading]\nKA=0.25", [](Settings& s) { s.TxWidth = 1024; s.Ka = 0.25; }},
        {"[Shading]\nTxWidth=1024\n[Setup]\nKa=0.25\nType=1", [](Settings&) {}},
        // An unclosed section line is skipped, so its keys fall into the section before it.
        {"[Setup]\nTxWidth=1024\n[Shading\nKa=0.25\nSoDir=2", [](Settings& s) { s.TxWidth = 1024; s.SoDir = 2; }},
        // CR LF line ends and a UTF-8 byte order mark.
        {"\xEF\xBB\xBF[Setup]\r\nTxWidth=1024\r\nSoDir=3\r\n", [](Settings& s) { s.TxWidth = 1024; s.SoDir = 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Settings expected = ValidatedDefaults();
        c.expect(expected);
        EXPECT_EQ(ReadAndValidate(c.text), expected);
    }
}

TEST(SettingsText, FirstStartWritesTheValidatedDefaultsInOrder)
{
    TempDir dir;
    const auto folder = dir.path() / "ORBEL PROJECT" / "velura"; // neither exists yet
    Settings settings;
    EXPECT_EQ(LoadSettings(settings, folder), "");
    SaveSettings(settings, folder, true);

    EXPECT_EQ(Slurp(folder / "Setup.ini"), "[Setup]\n"
                                           "TxWidth=512\n"
                                           "MeshTexure=1\n"
                                           "FullBright=1\n"
                                           "RotateX=0\n"
                                           "RotateY=0\n"
                                           "RotateZ=0\n"
                                           "PreViewZoom=1.1\n"
                                           "SoDir=0\n"
                                           "File OverWrite=0\n"
                                           "useDirect2D=0\n"
                                           "Edit Scale Factor=1.15\n"
                                           "Edit Scale Max=2040\n"
                                           "Edit Scale Min=127.5\n"
                                           "SoObjWidth=128\n"
                                           "DepthMapWidth=1024\n"
                                           "isLensLight=0\n"
                                           "Maximized Window=1\n"
                                           "MemoryBudgetMB=0\n"
                                           "Live Bake=1\n"
                                           "UndoMemoryMB=512\n"
                                           "\n\n"
                                           "[Shading]\n"
                                           "Ka=0.9\n"
                                           "Kd=0.3\n"
                                           "Ks=0.1\n"
                                           "Kp=0\n"
                                           "ShadingType=2\n"
                                           "LightingType=1\n"
                                           "SelfShadow=100\n"
                                           "\n\n"
                                           "[Bake]\n"
                                           "Type=0\n"
                                           "\n\n"
                                           "[Sumi]\n"
                                           "Line=1\n"
                                           "Area=0.5\n"
                                           "Strength=0.5\n"
                                           "Edge=0.75\n"
                                           "Black=0.8\n"
                                           "White=1\n"
                                           "\n\n"
                                           "[AmbientOcclusions]\n"
                                           "Value=0\n"
                                           "Width=25\n"
                                           "Particle=25\n");

    // The argument decides Maximized Window, not the field; the next start opens maximized.
    EXPECT_FALSE(settings.MaximizedWindow);
    Settings next;
    EXPECT_EQ(LoadSettings(next, folder), "");
    EXPECT_TRUE(next.MaximizedWindow);
    EXPECT_EQ(next.PreViewZoom, 1.1);
}

TEST(SettingsText, SaveKeepsWhatTheProgramDoesNotKnow)
{
    const std::string existing = "; written by hand\n"
                                 "\n"
                                 "[Setup]\n"
                                 "txwidth=2048\n"
                                 "Custom = keep me\n"
                                 "[Other]\n"
                                 "; a note\n"
                                 "Thing=1\n"
                                 "[Shading]\n"
                                 "# about Kd\n"
                                 "Kd=0.5\n";
    Settings s = ValidatedDefaults();
    s.TxWidth = 1024;
    s.Kd = 0.25;
    const std::string written = WriteSettingsText(existing, s, false);

    // Known keys keep their place and spelling with the new value; new keys go to the end of
    // their section, new sections to the end of the file; comments and unknown names stay.
    EXPECT_EQ(written, "; written by hand\n"
                       "\n\n"
                       "[Setup]\n"
                       "txwidth=1024\n"
                       "Custom=keep me\n"
                       "MeshTexure=1\n"
                       "FullBright=1\n"
                       "RotateX=0\n"
                       "RotateY=0\n"
                       "RotateZ=0\n"
                       "PreViewZoom=1.1\n"
                       "SoDir=0\n"
                       "File OverWrite=0\n"
                       "useDirect2D=0\n"
                       "Edit Scale Factor=1.15\n"
                       "Edit Scale Max=2040\n"
                       "Edit Scale Min=127.5\n"
                       "SoObjWidth=128\n"
                       "DepthMapWidth=1024\n"
                       "isLensLight=0\n"
                       "Maximized Window=0\n"
                       "MemoryBudgetMB=0\n"
                       "Live Bake=1\n"
                       "UndoMemoryMB=512\n"
                       "\n\n"
                       "[Other]\n"
                       "\n"
                       "; a note\n"
                       "Thing=1\n"
                       "\n\n"
                       "[Shading]\n"
                       "\n"
                       "# about Kd\n"
                       "Kd=0.25\n"
                       "Ka=0.9\n"
                       "Ks=0.1\n"
                       "Kp=0\n"
                       "ShadingType=2\n"
                       "LightingType=1\n"
                       "SelfShadow=100\n"
                       "\n\n"
                       "[Bake]\n"
                       "Type=0\n"
                       "\n\n"
                       "[Sumi]\n"
                       "Line=1\n"
                       "Area=0.5\n"
                       "Strength=0.5\n"
                       "Edge=0.75\n"
                       "Black=0.8\n"
                       "White=1\n"
                       "\n\n"
                       "[AmbientOcclusions]\n"
                       "Value=0\n"
                       "Width=25\n"
                       "Particle=25\n");

    // Saving again at every exit must not let the file drift or grow.
    EXPECT_EQ(WriteSettingsText(written, s, false), written);
    EXPECT_EQ(ReadAndValidate(written), s);
}

// Odd files the fuzzer turned up. An unclosed "[Shading" once pulled the keys after it into a
// section whose name ran over the line end, and the save wrote that back as a broken header.
TEST(SettingsText, SavesOfAnOddFileKeepTheSettingsAndSettle)
{
    using namespace std::string_literals;
    const std::string texts[] = {
        "[Setup]\nTxWidth=1024\n[Shading\nKa=0.25\nSoDir=2\n  [Sumi\n[Bake]\nType=1\n[",
        "[]\n; c\n[Bake]\nType=1\n",
        "[Set11hading\n\xEF\xBB\xBFKa=0.00\n5\nSoDir=2\n  [S\xff\xff[\xffi\xffuBake]\nType=0\n["s,
        "\t\xEF\xBB\xBF\t=\n Tx1\n[Setup]\r[]=1\n"s,
    };
    for (const std::string& original : texts) {
        SCOPED_TRACE(original);
        const Settings settings = ReadAndValidate(original);
        std::string text = original;
        bool settled = false;
        for (int save = 0; save < 5 && !settled; ++save) {
            std::string next = WriteSettingsText(text, settings, false);
            EXPECT_EQ(ReadAndValidate(next), settings);
            for (std::size_t at = 0; at < next.size(); at = next.find('\n', at) + 1) {
                const std::string_view line(next.data() + at, next.find('\n', at) - at);
                EXPECT_TRUE(!line.starts_with("[") || line.ends_with("]")) << "broken header: " << line;
            }
            settled = save > 0 && next == text;
            text = std::move(next);
        }
        EXPECT_TRUE(settled) << text;
    }
}

TEST(SettingsFile, HostileFilesGiveDefaultsWithoutHanging)
{
    using namespace std::string_literals;
    std::mt19937 random(1234);
    std::string garbage(4096, '\0');
    for (char& c : garbage)
        c = static_cast<char>(random());
    std::string overLimit = "[Setup]\nTxWidth=1024\n";
    overLimit.resize(2 * MaxSettingsFileBytes, ';');
    std::string longLine = "[Setup]\nTxWidth=1024\nCustom=";
    longLine.resize(MaxSettingsFileBytes - 100, 'x');

    using Make = void (*)(const std::filesystem::path& file, const std::string& bytes);
    const Make write = [](const std::filesystem::path& f, const std::string& b) { Spit(f, b); };
    struct Case {
        const char* name;
        Make make;
        std::string bytes;
        void (*expect)(Settings&); // applied to the validated defaults
    };
    const auto none = [](Settings&) {};
    const auto wide = [](Settings& s) { s.TxWidth = 1024; };
    const Case cases[] = {
        {"empty", write, "", none},
        {"binary garbage", write, garbage, none},
        {"over the size limit", write, overLimit, none},
        {"one long line under the limit", write, longLine, wide},
        // The text ends at a NUL byte.
        {"NUL in the middle", write, "[Setup]\nSoDir=3\n\0\xff\nTxWidth=1024\n"s, [](Settings& s) { s.SoDir = 3; }},
        // Of a key given twice the last one counts, also across a repeated section.
        {"duplicate keys and sections", write,
         "[Setup]\nTxWidth=2048\nTxWidth=1024\n[Shading]\n[Setup]\nTxWidth=1024\n", wide},
        {"unclosed section", write, "[Setup\nTxWidth=1024\n[", none},
        {"a folder",
         [](const std::filesystem::path& f, const std::string&) { std::filesystem::create_directory(f); }, "", none},
        {"a FIFO", [](const std::filesystem::path& f, const std::string&) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
         "", none},
        {"a link to /dev/zero",
         [](const std::filesystem::path& f, const std::string&) { std::filesystem::create_symlink("/dev/zero", f); },
         "", none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.make(dir.path() / "Setup.ini", c.bytes);
        Settings settings;
        EXPECT_EQ(LoadSettings(settings, dir.path()), "");
        Settings expected = ValidatedDefaults();
        c.expect(expected);
        EXPECT_EQ(settings, expected);
    }
}

TEST(SettingsFile, DuplicateKeysAreWrittenOnce)
{
    Settings settings = ValidatedDefaults();
    settings.UndoMemoryMB = 256; // only the texture side reads 512
    const std::string written = WriteSettingsText("[Setup]\nTxWidth=2048\ntxwidth=1024\n[setup]\nTXWIDTH=1024\n",
                                                  settings, false);
    std::size_t count = 0;
    for (std::size_t at = written.find("=512\n"); at != std::string::npos; at = written.find("=512\n", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << written;
    EXPECT_EQ(written.find("2048"), std::string::npos) << written;
}

TEST(SettingsFile, UnwritableFolderIsReportedAndDefaultsStillApply)
{
    TempDir dir;
    Spit(dir.path() / "file.txt", "not a folder");
    const auto folder = dir.path() / "file.txt" / "sub";

    Settings settings;
    settings.SoDir = 9;
    const std::string problem = LoadSettings(settings, folder);
    EXPECT_NE(problem.find((dir.path() / "file.txt").string()), std::string::npos) << problem;
    EXPECT_EQ(settings.SoDir, 5) << "validation still runs";

    try {
        SaveSettings(settings, folder, false);
        FAIL() << "saving under a regular file succeeded";
    } catch (const FileError& e) {
        EXPECT_EQ(e.file(), (folder / "Setup.ini").string());
        EXPECT_FALSE(e.reason().empty());
    }
}

// Lets a test stand in for a full disk: no file of this process may grow past a few bytes.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN); // a failed write, not a killed process
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST(SettingsFile, FailedSaveLeavesThePreviousFileIntact)
{
    TempDir dir;
    Settings settings = OddSettings();
    SaveSettings(settings, dir.path(), false);
    const std::string before = Slurp(dir.path() / "Setup.ini");
    ASSERT_GT(before.size(), 64u);

    settings.Kp = 12;
    {
        FileSizeLimit full(64);
        try {
            SaveSettings(settings, dir.path(), true);
            ADD_FAILURE() << "a save past the file size limit succeeded";
        } catch (const FileError& e) {
            EXPECT_EQ(e.file(), (dir.path() / "Setup.ini").string());
        }
    }
    EXPECT_EQ(Slurp(dir.path() / "Setup.ini"), before);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1u) << "a temporary file was left behind";

    // The same save goes through once there is room again.
    SaveSettings(settings, dir.path(), true);
    Settings back;
    EXPECT_EQ(LoadSettings(back, dir.path()), "");
    EXPECT_EQ(back.Kp, 12);
    EXPECT_TRUE(back.MaximizedWindow);
}

TEST(SettingsFolder, LiesUnderTheLocalDataFolder)
{
    TempDir dir;
    const char* const old = std::getenv("XDG_DATA_HOME");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    const auto folder = SettingsFolder();
    const auto file = SettingsFile();
    if (saved)
        ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");

    EXPECT_EQ(folder, dir.path() / "ORBEL PROJECT" / "velura");
    EXPECT_EQ(file, dir.path() / "ORBEL PROJECT" / "velura" / "Setup.ini");
}

} // namespace
} // namespace velura
