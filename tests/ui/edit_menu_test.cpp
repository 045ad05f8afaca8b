// The Edit menu and File "Recent Objects" on the real window: where they stand, their
// shortcuts, captions and enabled states following the history, the rotation boxes showing
// what an undo put back, and the recent files greyed when missing.
#include "ui/main_frm.h"
#include "ui/support/widget_helper.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDoubleSpinBox>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>

namespace velura::ui {
namespace {

using test::Child;
using test::RunEventLoop;

// Every test gets a home folder of its own, and a window made by Start() keeps its data there.
// Starting a second window within one test therefore finds what the first one stored, which the
// recent files test relies on.
class EditMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        // The variable belongs to the whole process and must be set before Start() builds a
        // window, or that window would use another test's folder.
        qputenv("XDG_DATA_HOME", home_.path().toLocal8Bit());
    }
    std::filesystem::path Home() const { return std::filesystem::path(home_.path().toStdString()); }
    std::unique_ptr<TMainFrm> Start()
    {
        auto frm = std::make_unique<TMainFrm>();
        frm->show();
        frm->activateWindow();
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and so work only
        // in void functions. The key tests need the window active for shortcuts to fire.
        EXPECT_TRUE(QTest::qWaitForWindowActive(frm.get()));
        return frm;
    }
    std::filesystem::path WriteModel(const std::string& name) const
    {
        const std::filesystem::path file = Home() / name;
        // One textured triangle. The temporary stream closes at the end of the statement, so the
        // file is complete before its path is returned.
        std::ofstream(file) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n";
        return file;
    }
    QTemporaryDir home_;
};

QStringList MenuTitles(QMenuBar& bar)
{
    QStringList titles;
    // Mnemonic marks are dropped, so "&File" compares as "File".
    for (QAction* entry : bar.actions())
        titles << entry->text().remove(QLatin1Char('&'));
    return titles;
}

TEST_F(EditMenuTest, StandsBetweenFileAndTextureWithItsShortcuts)
{
    auto frm = Start();
    const QStringList titles = MenuTitles(*frm->menuBar());
    ASSERT_GE(titles.size(), 3);
    // Only the first three titles are compared, so menus after Texture may change freely.
    EXPECT_EQ(titles.mid(0, 3), (QStringList{"File", "Edit", "Texture"}));
    auto& undo = Child<QAction>(*frm, "AcEditUndo");
    auto& redo = Child<QAction>(*frm, "AcEditRedo");
    EXPECT_EQ(undo.shortcuts(), (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Z"))}));
    EXPECT_EQ(redo.shortcuts(), (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Y")),
                                                     QKeySequence(QStringLiteral("Ctrl+Shift+Z"))}));
    // The whole list is compared by pointer, so a separator or a further entry in this menu fails
    // here too.
    EXPECT_EQ(Child<QMenu>(*frm, "MenuEdit").actions(), (QList<QAction*>{&undo, &redo}));
}

TEST_F(EditMenuTest, CaptionsAndKeysFollowTheHistory)
{
    auto frm = Start();
    Workspace& ws = frm->ws();
    auto& undo = Child<QAction>(*frm, "AcEditUndo");
    auto& redo = Child<QAction>(*frm, "AcEditRedo");
    RunEventLoop(30);
    EXPECT_FALSE(undo.isEnabled());
    EXPECT_FALSE(redo.isEnabled());
    EXPECT_EQ(undo.text(), "&Undo");

    // A run of arrow keys on the side view, then Ctrl+Z and Ctrl+Shift+Z.
    auto& view = Child<QWidget>(*frm, "Image1");
    view.setFocus();
    // A copy, since the keys below change the rectangle in place.
    const TSoRect start = ws.SoRect[0];
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&view, Qt::Key_Right);
    ASSERT_NE(ws.SoRect[0], start);
    RunEventLoop(30);
    EXPECT_TRUE(undo.isEnabled());
    EXPECT_EQ(undo.text(), "&Undo Move Placement");
    // One undo has to take back all three key presses, so the run must count as a single step in
    // the history.
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ws.SoRect[0], start);
    RunEventLoop(30);
    EXPECT_FALSE(undo.isEnabled());
    EXPECT_EQ(redo.text(), "&Redo Move Placement");
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NE(ws.SoRect[0], start);
    // Puts the placement back first, so that Ctrl+Y has a step to redo and the last check doesn't
    // pass on the earlier redo's result.
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_NE(ws.SoRect[0], start);
}

TEST_F(EditMenuTest, UndoOfARotationShowsTheAngleInItsBox)
{
    auto frm = Start();
    auto& rotx = Child<QDoubleSpinBox>(*frm, "SbRotX");
    rotx.setValue(25);
    EXPECT_EQ(frm->ws().Settings.RotateX, 25);
    // Lets the actions catch up with the history: trigger() does nothing on an action that is
    // still disabled.
    RunEventLoop(30);
    Child<QAction>(*frm, "AcEditUndo").trigger();
    EXPECT_EQ(frm->ws().Settings.RotateX, 0);
    // Showing the old angle in the box must not count as a new edit, or the redo below would have
    // nothing to bring back.
    EXPECT_EQ(rotx.value(), 0);
    RunEventLoop(30);
    Child<QAction>(*frm, "AcEditRedo").trigger();
    EXPECT_EQ(rotx.value(), 25);
}

TEST_F(EditMenuTest, RecentObjectsListTheModelsAndGreyTheMissing)
{
    const std::filesystem::path a = WriteModel("a.obj"), b = WriteModel("b.obj");
    auto frm = Start();
    auto& recent = Child<QAction>(*frm, "AcFileRecentObjects");
    RunEventLoop(30);
    EXPECT_FALSE(recent.isEnabled()); // nothing opened yet
    frm->ws().TextureProperty(TUVProf{2, 2, 0, 0});
    ASSERT_TRUE(frm->ws().LoadModelFile(a));
    ASSERT_TRUE(frm->ws().LoadModelFile(b));
    // Removed only after loading, so the list still names a file that is gone.
    std::filesystem::remove(a);
    // Looked up as the menu opens.
    emit recent.menu()->aboutToShow();
    auto& first = Child<QAction>(*frm, "AcFileRecent1");
    auto& second = Child<QAction>(*frm, "AcFileRecent2");
    EXPECT_TRUE(recent.isEnabled());
    // The newest comes first: b was loaded last and takes number 1, a moves to 2.
    EXPECT_EQ(first.text(), QString::fromStdString("&1 " + b.string()));
    EXPECT_TRUE(first.isVisible());
    EXPECT_TRUE(first.isEnabled());
    EXPECT_EQ(second.text(), QString::fromStdString("&2 " + a.string()));
    EXPECT_FALSE(second.isEnabled());
    // Two loads fill two entries; an unused one is hidden, not greyed.
    EXPECT_FALSE(Child<QAction>(*frm, "AcFileRecent3").isVisible());
    // Opening a model cleared the history, and the status bar said so.
    EXPECT_FALSE(Child<QAction>(*frm, "AcEditUndo").isEnabled());
    EXPECT_TRUE(frm->statusBar()->currentMessage().contains(QStringLiteral("undo history was cleared")));

    // Kept in Setup.ini for the next start.
    frm->close();
    // The first window is gone before the next is built, so the list can only come from what was
    // stored in the shared home folder.
    frm.reset();
    auto again = Start();
    emit Child<QAction>(*again, "AcFileRecentObjects").menu()->aboutToShow();
    EXPECT_EQ(Child<QAction>(*again, "AcFileRecent1").text(), QString::fromStdString("&1 " + b.string()));
    Child<QAction>(*again, "AcFileRecent1").trigger();
    EXPECT_EQ(again->ws().ScName, "b.obj");
}

} // namespace
} // namespace velura::ui
