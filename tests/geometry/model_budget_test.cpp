// The memory budget and the name cap as the model dispatch meets them: a model file beyond
// the budget gives the default sphere after its reader's warning.
#include "geometry/model_budget.h"

#include "geometry/model_file.h"
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velura {
namespace {

namespace fs = std::filesystem;

// Keeps the messages in the order they arrive, warnings as they are and errors with a prefix, so
// that a test can count them and read their text.
class RecordingSink final : public IMessageSink {
public:
    void ShowWarning(const std::string& text) override { shown.push_back(text); }
    void ShowError(const std::string& text) override { shown.push_back("error: " + text); }
    std::vector<std::string> shown;
};

TEST(CapNameTest, CutsAtTheLimitAndNeverInsideASequence)
{
    const std::string a(MaxNameBytes - 3, 'a');
    struct Case {
        const char* label;
        std::string name;
        std::size_t kept;
    };
    // The prefix a leaves three bytes before the limit. After "bb" one is left, so the limit
    // splits C3 from A9 and the cut moves back by one. The four-byte sequence has three bytes
    // inside the limit and one outside, so all three go. The three-byte sequence fills the space
    // exactly and stays; only the "z" is dropped.
    const Case cases[] = {
        {"short", "wood.png", 8},
        {"at_the_limit", std::string(MaxNameBytes, 'x'), MaxNameBytes},
        {"one_past", std::string(MaxNameBytes + 1, 'x'), MaxNameBytes},
        {"two_byte_sequence_across", a + "bb\xC3\xA9", MaxNameBytes - 1},
        {"four_byte_sequence_across", a + "\xF0\x9F\x98\x80", MaxNameBytes - 3},
        {"sequence_ending_at_the_limit", a + "\xE2\x82\xAC" + "z", MaxNameBytes},
        // Not UTF-8: a long run of continuation bytes is cut at most three bytes early.
        {"continuation_bytes", std::string(MaxNameBytes + 10, '\x80'), MaxNameBytes - 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string_view kept = CapName(c.name);
        // The result is a view into the name passed in, not a copy, so it must not outlive that
        // string.
        EXPECT_EQ(kept.data(), c.name.data());
        EXPECT_EQ(kept.size(), c.kept);
    }
}

TEST(RefuseOverBudgetTest, NamesTheFileTheNeedAndTheBudgetApart)
{
    struct Case {
        const char* label;
        std::uint64_t need, budget;
        std::string file;
        std::string refusal; // empty: no refusal
    };
    const std::string raise = " it may use (the setting MemoryBudgetMB in Setup.ini raises the limit).";
    // A need equal to the budget is allowed. Units are decimal: 5,100,000,000 bytes read as 5.1
    // GB, and 1,048,576 as 1 MB. In "close" both amounts would read 2.1 GB, so the text drops to
    // MB, 2147 against 2097. In "one_byte_over" both would read 1 MB, so it drops to bytes.
    const Case cases[] = {
        {"within", 1000, 1000, "a.obj", ""},
        {"over", 5'100'000'000, 2'000'000'000, "a.obj", "a.obj: loading this model needs 5.1 GB of memory, more than the 2.0 GB" + raise},
        {"without_a_file", 13'000'000, 1'048'576, "", "loading this model needs 13 MB of memory, more than the 1 MB" + raise},
        // Rounded alike, the two are told in finer units.
        {"close", 2'147'483'776, 2'097'152'000, "b.dae",
         "b.dae: loading this model needs 2147 MB of memory, more than the 2097 MB" + raise},
        {"one_byte_over", 1'000'001, 1'000'000, "", "loading this model needs 1000001 bytes of memory, more than the 1000000 bytes" + raise},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetMemoryBudgetOverride(c.budget);
        const std::optional<std::string> refusal = RefuseOverBudget(c.file, "loading this model", c.need);
        // The override is state outside this call and would stay in force for later cases, so it
        // goes back to 0 before anything is checked.
        SetMemoryBudgetOverride(0);
        EXPECT_EQ(refusal.value_or(""), c.refusal);
    }
}

class BudgetedModelFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folders. Tests within one process reuse the name, which works because TearDown removes
        // the folder.
        folder_ = fs::temp_directory_path() / ("velura_budget_test_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed ASSERT has left the test early, so a small budget
        // cannot leak into the next test.
        SetMemoryBudgetOverride(0);
        fs::remove_all(folder_);
    }
    fs::path folder_;
};

TEST_F(BudgetedModelFileTest, FilesBeyondTheBudgetGiveTheDefaultSphereAfterOneWarning)
{
    // 2,000 faces each, a little over 1 MB of memory once loaded.
    std::string fan = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1";
    // With the closing " 2" added below, the face has 1 + 2 * 1000 + 1 = 2002 corners, and a fan
    // over n corners gives n - 2 triangles: 2000.
    for (int i = 0; i < 1000; ++i)
        fan += " 2 3";
    std::string p, nodes;
    // Nine indices make one triangle: three corners, each with a vertex, a normal and a texture
    // index, as the offsets 0, 1 and 2 say. A hundred repeats match count="100".
    for (int i = 0; i < 100; ++i)
        p += "0 0 0 1 0 1 2 0 2 ";
    // Each node places the same geometry again, so 20 * 100 triangles become 2000 faces while the
    // file stays at a few kilobytes. The file's own size is therefore not what exceeds the budget.
    for (int i = 0; i < 20; ++i)
        nodes += "<node><instance_geometry url=\"#g\"/></node>";
    const std::string dae =
        "<COLLADA><library_geometries><geometry id=\"g\"><mesh>"
        "<source id=\"pos\"><float_array count=\"9\">0 0 0 1 0 0 0 1 0</float_array></source>"
        "<source id=\"nor\"><float_array count=\"3\">0 0 1</float_array></source>"
        "<source id=\"uv\"><float_array count=\"6\">0 0 1 0 0 1</float_array></source>"
        "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#pos\"/></vertices>"
        "<triangles count=\"100\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
        "<input semantic=\"NORMAL\" source=\"#nor\" offset=\"1\"/><input semantic=\"TEXCOORD\" source=\"#uv\" offset=\"2\"/>"
        "<p>" + p + "</p></triangles></mesh></geometry></library_geometries>"
        "<library_visual_scenes><visual_scene>" + nodes + "</visual_scene></library_visual_scenes></COLLADA>";
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {{"fan.obj", fan + " 2\n"}, {"instanced.dae", dae}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder_ / c.name;
        std::ofstream(file, std::ios::binary) << c.content;
        // The pass with 64 MiB shows that the file is well formed, so the sphere in the pass with
        // 1 MiB can only come from the budget.
        for (const bool fits : {true, false}) {
            SetMemoryBudgetOverride(fits ? std::uint64_t{64} << 20 : std::uint64_t{1} << 20);
            TOBJStates model;
            TModelKind kind = 0;
            RecordingSink sink;
            NullProgress progress;
            const TModelRead read = ReadModelFile(model, file, kind, progress, sink);
            // The kind is reported as a mesh in both passes, also when the sphere takes the
            // model's place.
            EXPECT_EQ(kind, ModelKindMesh);
            if (fits) {
                EXPECT_EQ(read, TModelRead::Read);
                EXPECT_TRUE(sink.shown.empty());
                // ASSERT rather than EXPECT, since the next line indexes CS[0] and must not run on
                // an empty vector.
                ASSERT_EQ(model.CS.size(), 1u);
                EXPECT_EQ(model.CS[0].f.size(), 2000u);
                continue;
            }
            EXPECT_EQ(read, TModelRead::DefaultSphere);
            ASSERT_EQ(model.CS.size(), 1u);
            EXPECT_EQ(model.CS[0].name, "Sphere");
            ASSERT_EQ(sink.shown.size(), 1u);
            EXPECT_NE(sink.shown[0].find(file.string() + ": loading this model needs "), std::string::npos) << sink.shown[0];
        }
    }
}

TEST_F(BudgetedModelFileTest, FilesLargerThanTheBudgetAreNotRead)
{
    // 2 MB of nothing the readers would keep: only the file's own bytes exceed the budget.
    const std::string padding(std::size_t{2} << 20, ' ');
    for (const char* name : {"large.obj", "large.dae"}) {
        SCOPED_TRACE(name);
        const fs::path file = folder_ / name;
        std::ofstream(file, std::ios::binary) << padding;
        SetMemoryBudgetOverride(std::uint64_t{1} << 20);
        TOBJStates model;
        TModelKind kind = 0;
        RecordingSink sink;
        NullProgress progress;
        EXPECT_EQ(ReadModelFile(model, file, kind, progress, sink), TModelRead::DefaultSphere);
        ASSERT_EQ(sink.shown.size(), 1u);
        // The wording differs from "loading this model" in the test above: here the refusal is
        // about the 2,097,152 bytes of the file itself, told as 2 MB, against a budget of
        // 1,048,576 bytes.
        EXPECT_NE(sink.shown[0].find(file.string() + ": reading this file needs 2 MB of memory, more than the 1 MB"),
                  std::string::npos)
            << sink.shown[0];
    }
}

} // namespace
} // namespace velura
