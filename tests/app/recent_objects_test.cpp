// File "Recent Objects": the list's order and bounds, its keys in Setup.ini however broken,
// and the Workspace adding every model it opens.
#include "app/support/fake_views.h"
#include "support/temp_dir.h"
#include "app/recent_objects.h"
#include "app/workspace.h"

#include <gtest/gtest.h>

#include <fstream>

namespace velura {
namespace {

using List = std::vector<std::string>;

TEST(RecentObjects, NewestFirstEachOnceEightAtMost)
{
    List list;
    // Ten additions to a list of eight push out the two oldest, 1 and 2.
    for (int i = 1; i <= 10; ++i)
        AddRecentObject(list, "/m/" + std::to_string(i) + ".obj");
    EXPECT_EQ(list, (List{"/m/10.obj", "/m/9.obj", "/m/8.obj", "/m/7.obj", "/m/6.obj", "/m/5.obj", "/m/4.obj",
                          "/m/3.obj"}));
    AddRecentObject(list, "/m/5.obj"); // opened again: moves to the top
    EXPECT_EQ(list, (List{"/m/5.obj", "/m/10.obj", "/m/9.obj", "/m/8.obj", "/m/7.obj", "/m/6.obj", "/m/4.obj",
                          "/m/3.obj"}));
    AddRecentObject(list, "/m/line\nbreak.obj"); // could not be stored: not listed
    EXPECT_EQ(list.front(), "/m/5.obj");
    // The index counts from 0 but the caption from 1. Index 8 is one past the last entry and gives
    // an empty caption.
    EXPECT_EQ(RecentObjectCaption(list, 1), "2 /m/10.obj");
    EXPECT_EQ(RecentObjectCaption(list, 8), "");
}

// The name becomes part of the test's name, so it must be unique and hold only letters and digits.
struct TIniCase {
    const char* name;
    std::string ini;
    List expected;
};

// The 100000 keys cycle through three paths, starting with 1 % 3 = 1, so dropping repeats leaves
// 1, 2, 0 in that order.
std::string HugeList()
{
    std::string text = "[Recent Objects]\n";
    for (int i = 1; i <= 100000; ++i)
        text += "File" + std::to_string(i) + "=/m/" + std::to_string(i % 3) + ".obj\n";
    return text;
}

class RecentObjectsIni : public ::testing::TestWithParam<TIniCase> {};

TEST_P(RecentObjectsIni, ReadsWhatItCan)
{
    Settings s;
    // A list set beforehand tells an absent section, which leaves it alone, from a present one,
    // which replaces it.
    s.RecentObjects = {"/kept/when/no/section.obj"};
    ReadSettingsText(GetParam().ini, s);
    EXPECT_EQ(s.RecentObjects, GetParam().expected);
}

// The number in the key sets the order, not the line's place. Empty, repeated and overlong values
// are skipped without ending the read, and File9 lies past the eight entries.
const TIniCase IniCases[] = {
    {"NoSection", "[Setup]\nTxWidth=1024\n", {"/kept/when/no/section.obj"}},
    {"InOrder", "[Recent Objects]\nFile2=/b.obj\nFile1=/a.obj\n", {"/a.obj", "/b.obj"}},
    {"GapsEmptiesAndRepeats", "[Recent Objects]\nFile1=\nFile3=/c.obj\nFile4=/c.obj\nFile5=/e.obj\nFile9=/i.obj\nother=/x.obj\n",
     {"/c.obj", "/e.obj"}},
    {"OverlongName", "[Recent Objects]\nFile1=/" + std::string(5000, 'a') + "\nFile2=/b.obj\n", {"/b.obj"}},
    {"HugeSection", HugeList(), {"/m/1.obj", "/m/2.obj", "/m/0.obj"}},
    {"BrokenHeader", "[Recent Objects\nFile1=/a.obj\n", {"/kept/when/no/section.obj"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, RecentObjectsIni, ::testing::ValuesIn(IniCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecentObjects, WrittenInTheirOwnSectionAndReadBack)
{
    Settings s;
    // The second path holds an equals sign, so only the first one on a line may separate key from
    // value.
    s.RecentObjects = {"/models/bust é.obj", "/models/a=b.dae"};
    const std::string text = WriteSettingsText("[Recent Objects]\nFile1=/old.obj\nFile7=/older.obj\n[Other]\nk=v\n", s, false);
    // This matches both /old.obj and /older.obj. File7 has no successor in the new list of two, so
    // it must be removed, not just overwritten.
    EXPECT_EQ(text.find("/old"), std::string::npos);
    EXPECT_NE(text.find("k=v"), std::string::npos);
    EXPECT_NE(text.find("UndoMemoryMB=512"), std::string::npos);
    Settings back;
    ReadSettingsText(text, back);
    EXPECT_EQ(back.RecentObjects, s.RecentObjects);
}

TEST(RecentObjects, TheWorkspaceListsEveryModelItOpensAndGreysMissingOnes)
{
    testing::TempDir dir;
    const auto model = [&](const std::string& name) {
        const std::filesystem::path file = dir.path() / name;
        // One textured triangle. The temporary stream closes at the end of the statement, so the
        // file is complete before it is loaded.
        std::ofstream(file) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n";
        return file;
    };
    // Declared before the workspace it is attached to, so it is destroyed after it.
    testing::FakeMessages messages;
    Workspace ws(dir.path());
    ws.AttachMessageSink(&messages);
    ws.FormCreate();
    const std::filesystem::path a = model("a.obj"), b = model("b.obj");
    ASSERT_TRUE(ws.LoadModelFile(a));
    ASSERT_TRUE(ws.LoadModelFile(b));
    ASSERT_TRUE(ws.LoadModelFile(a));
    // Three loads leave two entries: loading a again moves it above b.
    EXPECT_EQ(ws.Settings.RecentObjects, (List{a.string(), b.string()}));
    EXPECT_FALSE(ws.LoadModelFile(dir.path() / "not-a-model.obj")); // not read: not listed
    EXPECT_EQ(ws.Settings.RecentObjects.size(), 2u);

    std::filesystem::remove(b);
    // Follows the removal so that the existence answers below reflect it.
    ws.RefreshRecentObjects();
    EXPECT_TRUE(ws.RecentObjectExists(0));
    EXPECT_FALSE(ws.RecentObjectExists(1));
    EXPECT_FALSE(ws.OpenRecentObject(1)); // gone meanwhile: said so, kept greyed
    EXPECT_EQ(ws.Settings.RecentObjects.size(), 2u);
    EXPECT_TRUE(ws.OpenRecentObject(0));

    // Kept across a start.
    ws.FormDestroy(false);
    // The same folder carries the list from one workspace to the next.
    Workspace again(dir.path());
    again.FormCreate();
    EXPECT_EQ(again.Settings.RecentObjects, (List{a.string(), b.string()}));
    // The new workspace knows that b is missing without a call to RefreshRecentObjects.
    EXPECT_FALSE(again.RecentObjectExists(1));
}

} // namespace
} // namespace velura
