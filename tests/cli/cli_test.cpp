// velura-cli run as a process, as a batch script would run it.
#include "cli/support/run_cli.h"
#include "support/temp_dir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using Result = velura::testing::CliResult;

// Runs velura-cli as a child process and checks its exit status, standard output and standard
// error, much as a calling script would. Each test gets its own temporary home, and Run passes
// that home to every call, so a Setup.ini written under SettingsFolder is in force for the later
// runs of the same test. Runs made with --json go through Json, which turns standard output into
// an object to look values up in. Runs without it are searched for pieces of text.
class CliTest : public ::testing::Test {
protected:
    Result Run(const QStringList& args) { return velura::testing::RunCli(args, home.path()); }
    // A parse failure is recorded but does not end the test, because the ASSERT macros of
    // GoogleTest need a function returning void. The caller then gets an empty object, whose
    // lookups give "", 0 or empty arrays. Callers therefore check the exit status or an array's
    // size themselves before relying on the values.
    QJsonObject Json(const Result& r)
    {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
        EXPECT_TRUE(doc.isObject());
        return doc.object();
    }
    // Only names the folder. A test that writes Setup.ini must create it first, since an ofstream
    // does not make missing folders and would fail without a word.
    std::filesystem::path SettingsFolder() const { return home.path() / "ORBEL PROJECT" / "velura"; }

    velura::testing::TempDir home;
};

TEST_F(CliTest, InfoOfTheDefaultSphere)
{
    const Result r = Run({"info", "--json"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject o = Json(r);
    EXPECT_EQ(o["file"].toString(), "");
    EXPECT_EQ(o["modelKind"].toInt(), 2);
    const QJsonArray objects = o["objects"].toArray();
    ASSERT_EQ(objects.size(), 1);
    EXPECT_EQ(objects[0]["name"].toString(), "Sphere");
    EXPECT_EQ(objects[0]["faces"].toInt(), 2048);
    EXPECT_EQ(objects[0]["degenerateFaces"].toInt(), 64);
    const QJsonArray min = o["bbox"]["min"].toArray(), max = o["bbox"]["max"].toArray();
    // Stops the test here if the array is short, because the loop below indexes it.
    ASSERT_EQ(min.size(), 3);
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(min[a].toDouble(), -1, 1e-9);
        EXPECT_NEAR(max[a].toDouble(), 1, 1e-9);
    }

    // The text form is made by a run of its own and must give the same two counts as the JSON.
    const Result text = Run({"info"});
    EXPECT_EQ(text.status, 0);
    EXPECT_TRUE(text.out.contains("Sphere: 2048 faces, 64 degenerate")) << text.out.toStdString();
}

TEST_F(CliTest, InfoOfModelFiles)
{
    const Result spider = Run({"info", "--json", QString(VELURA_FIXTURES) + "/obj/assimp/spider.obj"});
    ASSERT_EQ(spider.status, 0) << spider.err.toStdString();
    const QJsonObject o = Json(spider);
    EXPECT_EQ(o["modelKind"].toInt(), 2);
    const QJsonArray objects = o["objects"].toArray();
    ASSERT_EQ(objects.size(), 4); // one object per texture file
    EXPECT_EQ(objects[0]["name"].toString(), ".\\SpiderTex.jpg");
    EXPECT_NEAR(o["bbox"]["max"].toArray()[2].toDouble(), 1, 1e-12); // fitted into -1..1

    // A file the reader refuses: its warning on standard error, the default sphere, exit 1.
    std::ofstream(home.path() / "broken.obj") << "v 1 2\nf 1 1 1\n";
    // The vertex line has two coordinates instead of three. Standard output must still be a
    // complete JSON document although the status is 1, so the warning may go to standard error
    // only.
    const Result broken = Run({"info", "--json", QString::fromStdString((home.path() / "broken.obj").string())});
    EXPECT_EQ(broken.status, 1);
    EXPECT_TRUE(broken.err.contains("Following line can't be read. :v 1 2")) << broken.err.toStdString();
    const QJsonArray sphere = Json(broken)["objects"].toArray();
    ASSERT_EQ(sphere.size(), 1);
    EXPECT_EQ(sphere[0].toObject()["name"].toString(), "Sphere");
}

TEST_F(CliTest, MemoryBudgetFromTheSettings)
{
    // One line of 20,000 fan faces: some 13 MB once loaded.
    std::string fan = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2";
    // The line starts with 2 corners and each pass adds 2, which makes 20,002. A fan over n
    // corners has n - 2 triangles, hence the 20,000 faces expected further down.
    for (int i = 0; i < 10000; ++i)
        fan += " 3 2";
    std::ofstream(home.path() / "fan.obj") << fan << "\n";
    const QString model = QString::fromStdString((home.path() / "fan.obj").string());
    std::filesystem::create_directories(SettingsFolder());

    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the next process starts and reads it.
    std::ofstream(SettingsFolder() / "Setup.ini") << "[Setup]\nMemoryBudgetMB=1\n";
    const Result refused = Run({"info", model});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains("fan.obj: loading this model needs 13 MB of memory, more than the 1 MB it may use"))
        << refused.err.toStdString();
    // Counting line ends catches a second message, which the text search above would let through.
    EXPECT_EQ(refused.err.count('\n'), 1) << "the refusal is the one line: " << refused.err.toStdString();
    EXPECT_TRUE(refused.out.contains("Sphere: 2048 faces")) << refused.out.toStdString();
    // The commands that work on the model say it the same way.
    const Result texture = Run({"texture", model, "-o", QString::fromStdString((home.path() / "t.png").string())});
    EXPECT_EQ(texture.status, 1);
    EXPECT_EQ(texture.err.count('\n'), 1) << texture.err.toStdString();
    EXPECT_TRUE(texture.err.contains("fan.obj: loading this model needs")) << texture.err.toStdString();

    // Opening without append mode replaces the earlier budget of 1 instead of adding a second
    // entry.
    std::ofstream(SettingsFolder() / "Setup.ini") << "[Setup]\nMemoryBudgetMB=64\n";
    const Result read = Run({"info", model});
    EXPECT_EQ(read.status, 0) << read.err.toStdString();
    EXPECT_TRUE(read.out.contains("noname: 20000 faces")) << read.out.toStdString();
    // The run's own budget is in force before the model is read.
    const Result overridden = Run({"texture", model, "--set", "Setup/MemoryBudgetMB=1", "-o",
                                   QString::fromStdString((home.path() / "t.png").string())});
    EXPECT_EQ(overridden.status, 1);
    EXPECT_TRUE(overridden.err.contains("more than the 1 MB it may use")) << overridden.err.toStdString();
}

TEST_F(CliTest, SettingsAfterValidation)
{
    std::filesystem::create_directories(SettingsFolder());
    // Three of the values need treatment: 700 and 9 come back as 512 and 5, and 0,5 is written
    // with a decimal comma. Keys must be spelled exactly as here to be found again in the output.
    std::ofstream(SettingsFolder() / "Setup.ini") << "[Setup]\nTxWidth=700\nSoDir=9\nMeshTexure=0\n[Shading]\nKa=0,5\n";
    const Result r = Run({"settings", "--json"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject o = Json(r);
    EXPECT_EQ(o["path"].toString().toStdString(), (SettingsFolder() / "Setup.ini").string());
    const QJsonObject s = o["settings"].toObject();
    // The listing holds far more than the four settings in the file, so a setting added or removed
    // changes this number.
    EXPECT_EQ(s.size(), 37);
    // The type is checked first because toInt gives 0 for anything that is not a number.
    EXPECT_TRUE(s["Setup/TxWidth"].isDouble());
    EXPECT_EQ(s["Setup/TxWidth"].toInt(), 512);
    EXPECT_EQ(s["Setup/SoDir"].toInt(), 5);
    // Without this check the next line would prove little, since toBool also gives false for a
    // number or a missing key.
    EXPECT_TRUE(s["Setup/MeshTexure"].isBool());
    EXPECT_FALSE(s["Setup/MeshTexure"].toBool());
    EXPECT_EQ(s["Shading/Ka"].toDouble(), 0.5);
    EXPECT_EQ(s["Setup/PreViewZoom"].toDouble(), 1.1);
    EXPECT_EQ(s["Sumi/Black"].toDouble(), 0.8); // a single shown as the decimal it was written as
    EXPECT_TRUE(s.contains("Setup/File OverWrite"));
    EXPECT_TRUE(s.contains("AmbientOcclusions/Particle"));
    EXPECT_TRUE(s.contains("Setup/Maximized Window"));

    // Reading the settings does not write them.
    std::ifstream in(SettingsFolder() / "Setup.ini");
    // Reads the whole file, line ends included, so that writing back even one corrected value,
    // such as 512 for 700, would show.
    const std::string after((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(after, "[Setup]\nTxWidth=700\nSoDir=9\nMeshTexure=0\n[Shading]\nKa=0,5\n");
}

TEST_F(CliTest, ExitStatusAndHelp)
{
    struct Case {
        QStringList args;
        int status;
        const char* inOut; // expected in standard output, or nullptr
    };
    // Status 2 stands for a command line that is not accepted, such as an unknown command or one
    // argument too many. Status 1 is for a well-formed command that fails at its work, here a
    // model that does not exist.
    const Case cases[] = {
        {{"--help"}, 0, "info"},
        {{"info", "--help"}, 0, "--json"},
        {{"settings", "--help"}, 0, "--json"},
        {{}, 2, nullptr},
        {{"frobnicate"}, 2, nullptr},
        {{"info", "--bogus"}, 2, nullptr},
        {{"info", "a.obj", "b.obj"}, 2, nullptr},
        {{"settings", "extra"}, 2, nullptr},
        {{"info", "/no/such/model.obj"}, 1, nullptr},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.args);
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        if (c.inOut) {
            EXPECT_TRUE(r.out.contains(c.inOut)) << r.out.toStdString();
        }
        if (c.status != 0) {
            // One line naming the reason.
            EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        }
    }
}

} // namespace
