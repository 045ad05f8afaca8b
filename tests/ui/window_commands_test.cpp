// Every command of the window as a user reaches it: the menu tree, the update rules, each
// command's effect on the Workspace with its file dialog answered by a test double, the
// dialogs a command opens, and one session from model to saved layered texture.
#include "app/actions.h"
#include "app/settings.h"
#include "support/psd_tools.h"
#include "ui/action_binder.h"
#include "ui/dialogs/about_dlg.h"
#include "ui/main_frm.h"
#include "ui/side_view.h"
#include "ui/support/modal_answers.h"
#include "ui/support/widget_helper.h"
#include "ui/window_commands.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velura::ui {
namespace {

namespace fs = std::filesystem;
using test::Child;
using test::FakeFileDialogs;
using test::ModalAnswers;
using test::RunEventLoop;

// Drives the main window through its actions, keys, buttons and dialogs, and checks what that
// leaves in the Workspace, in the requests to the file dialogs and on disk. The fixture gives each
// test a temporary home, and Start writes the settings there before it makes the window. Answers
// to file dialogs and modal dialogs have to be queued before the action is triggered, since the
// command asks for them while it runs. Between steps the tests run the event loop, so that the
// window's idle pass can bring action states and views up to date. The free helpers turn menus
// into text and measure layers, both in memory and in a saved PSD file.
QString Plain(QString text) { return text.remove('&'); }

// A menu as lines: "-" for a separator, "Caption\tShortcut", a submenu as "Caption{a,b}".
QStringList Tree(const QMenu& menu)
{
    QStringList lines;
    for (const QAction* entry : menu.actions()) {
        if (entry->isSeparator()) {
            lines << "-";
        } else if (entry->menu()) {
            // Goes one level down only. Entries with an empty caption still show in the result:
            // three of them join to "{,,}".
            QStringList sub;
            for (const QAction* child : entry->menu()->actions())
                sub << Plain(child->text());
            lines << Plain(entry->text()) + "{" + sub.join(',') + "}";
        } else {
            // The portable form reads "Ctrl+Z" on every platform, so the expected lists hold
            // whatever the native spelling is.
            const QString keys = entry->shortcut().toString(QKeySequence::PortableText);
            lines << Plain(entry->text()) + (keys.isEmpty() ? QString() : "\t" + keys);
        }
    }
    return lines;
}

// Each layer of a PSD file as psd-tools reads it: name, size, pixels not fully transparent,
// and pixels of opaque pure green.
struct PsdLayer {
    std::string name;
    int width = 0, height = 0;
    long visible = 0, green = 0;
};

// An empty optional means that the script gave no result; a file without layers gives an empty
// vector instead.
std::optional<std::vector<PsdLayer>> ReadPsdLayers(const fs::path& file)
{
    // Prints one line per layer, the four numbers first and the name last, because a name may hold
    // spaces.
    const auto out = testing::RunPsdTools("import sys\n"
                                          "from psd_tools import PSDImage\n"
                                          "for layer in PSDImage.open(sys.argv[1]):\n"
                                          "    px = list(layer.topil().convert('RGBA').getdata())\n"
                                          "    print(layer.width, layer.height,\n"
                                          "          sum(1 for p in px if p[3] > 0),\n"
                                          "          sum(1 for p in px if p == (0, 255, 0, 255)), layer.name)\n",
                                          file);
    if (!out)
        return std::nullopt;
    std::vector<PsdLayer> layers;
    std::istringstream lines(*out);
    PsdLayer layer;
    // The numbers end at white space, then the rest of the line is the name: "512 512 900 40 My
    // Layer" gives 900 visible pixels, 40 green ones and "My Layer". The loop ends at the first
    // line that doesn't fit, which is normally the end of the output.
    while (lines >> layer.width >> layer.height >> layer.visible >> layer.green && std::getline(lines >> std::ws, layer.name))
        layers.push_back(layer);
    return layers;
}

// Takes the same measure in memory as the Python script does in the file, so that the two counts
// can be compared pixel for pixel. The colours passed to match are 0xAARRGGBB.
long CountPixels(const Bitmap& bitmap, const std::function<bool(TAlphaColor)>& match)
{
    long count = 0;
    for (const TAlphaColor pixel : bitmap.Pixels())
        count += match(pixel) ? 1 : 0;
    return count;
}

class WindowCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        // Has to be set before a window exists: the settings are looked for below this folder, and
        // the test must neither read nor write those of the real user.
        qputenv("XDG_DATA_HOME", home_.path().toLocal8Bit());
    }

    fs::path Dir() const { return fs::path(home_.path().toStdString()); }

    // The window as the program makes it, with its file dialogs and browser answered here.
    void Start(const std::string& setupIni = "[Setup]\nDepthMapWidth=512\n")
    {
        const fs::path folder = Dir() / "ORBEL PROJECT" / "velura";
        fs::create_directories(folder);
        // The stream is a temporary, so it is closed and its text is on disk by the end of this
        // statement, before the window's constructor reads the settings.
        std::ofstream(folder / "Setup.ini") << setupIni;
        frm_ = std::make_unique<TMainFrm>();
        // The double is lent by pointer and stays owned by the fixture. Without it a command would
        // open a real file dialog, which no queued answer could work.
        frm_->Commands().UseFileDialogs(&dialogs_);
        frm_->Commands().UseUrlOpener([this](const QUrl& url) { opened_.push_back(url); });
        frm_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frm_.get()));
    }
    void TearDown() override
    {
        // There is no window when a test stopped before Start, as the session test does when
        // psd-tools is missing.
        if (frm_)
            frm_->close();
    }

    // Child throws for an unknown name, so a misspelt action ends the test with that name instead
    // of a null pointer.
    QAction& Act(const char* name) const { return Child<QAction>(*frm_, QString::fromLatin1(name)); }
    Workspace& ws() const { return frm_->ws(); }

    // Saves a picture of one colour, in the format its suffix asks for, and returns its path. The
    // check is an EXPECT because an ASSERT can't be used in a function that returns a value.
    fs::path Picture(const char* name, QColor colour, int w = 16, int h = 8) const
    {
        QImage picture(w, h, QImage::Format_ARGB32);
        picture.fill(colour);
        const fs::path file = Dir() / name;
        EXPECT_TRUE(picture.save(QString::fromStdString(file.string())));
        return file;
    }

    void PressKeys(QKeyCombination keys)
    {
        // Qt matches shortcuts against the active window, so the key may go out only once the
        // window is active; sent earlier it could be lost.
        frm_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frm_.get()));
        QTest::keyClick(frm_.get(), keys.key(), keys.keyboardModifiers());
    }

    QTemporaryDir home_;
    FakeFileDialogs dialogs_;
    std::vector<QUrl> opened_;
    // Declared last and so destroyed first: the window holds a pointer to dialogs_ and a callback
    // that writes to opened_, and both must outlive it.
    std::unique_ptr<TMainFrm> frm_;
};

TEST_F(WindowCommandsTest, MenuTreeHoldsEveryCommandInOrder)
{
    Start();
    // Looked up by caption, so an unexpected menu makes at() throw. The map says nothing of the
    // order of the menus; the list of titles checks that further down.
    const std::map<QString, QStringList> expected{
        {"File", {"Open Object ...", "Recent Objects{,,,,,,,}", "-", "Exit\tCtrl+X"}},
        {"Edit", {"Undo\tCtrl+Z", "Redo\tCtrl+Y"}},
        {"Texture",
         {"Reset", "Open ...", "Save ...", "Export Layers ...", "-", "Property", "-", "Grid", "Full Bright",
          "Live Bake", "Size{512x512,1024x1024,2048x2048}", "Resolution{512,1024,2048}", "-", "Bake\tCtrl+B",
          "Bake Shadow\tCtrl+D"}},
        {"Source", {"Reset", "Reset All", "Open ...", "Save ...", "-", "Rotate", "Filp Horizontal", "Flip Vertical"}},
        {"Help", {"About ...", "Web Site ..."}},
    };
    QStringList titles;
    QString keys;
    for (QAction* entry : frm_->menuBar()->actions()) {
        titles << Plain(entry->text());
        // Each menu opens by its own access key: Alt and its first letter.
        keys += QKeySequence::mnemonic(entry->text()).toString(QKeySequence::PortableText) + " ";
        ASSERT_NE(entry->menu(), nullptr);
        EXPECT_EQ(Tree(*entry->menu()), expected.at(Plain(entry->text()))) << entry->text().toStdString();
    }
    EXPECT_EQ(titles, QStringList({"File", "Edit", "Texture", "Source", "Help"}));
    EXPECT_EQ(keys, "Alt+F Alt+E Alt+T Alt+S Alt+H ");
    // Inside each menu and submenu every entry has an access key of its own.
    std::vector<const QMenu*> menus;
    for (const QAction* entry : frm_->menuBar()->actions())
        menus.push_back(entry->menu());
    // Runs by index because the body appends submenus to the same vector: an append may move its
    // storage, which would break a range loop, and the new menus must get their turn too.
    for (std::size_t i = 0; i < menus.size(); ++i) {
        QStringList access;
        int entries = 0;
        for (const QAction* entry : menus[i]->actions()) {
            // Entries not shown (recent files not in the list) need no key.
            if (entry->isSeparator() || !entry->isVisible())
                continue;
            ++entries;
            if (entry->menu())
                menus.push_back(entry->menu());
            const QString key = QKeySequence::mnemonic(entry->text()).toString(QKeySequence::PortableText);
            // A missing or repeated key isn't added, so the list comes out shorter than the count
            // of entries: keys R, O, R give 2 against 3.
            if (!key.isEmpty() && !access.contains(key))
                access << key;
        }
        EXPECT_EQ(access.size(), entries) << menus[i]->objectName().toStdString() << ": " << access.join(' ').toStdString();
    }
    // More than four menus must have been looked at, so the loop above can't pass by having had
    // nothing to check.
    EXPECT_GT(menus.size(), 4u);
    // Alt+S, then R: Source "Reset" from the keyboard alone.
    ws().SrName = "src.png";
    PressKeys(Qt::ALT | Qt::Key_S);
    QMenu& sourceMenu = Child<QMenu>(*frm_, "MenuSource");
    // The menu may show only after a few turns of the event loop. The wait is limited to 50 turns
    // of 10 ms, half a second, and the ASSERT after it reports a menu that never came.
    for (int i = 0; i < 50 && !sourceMenu.isVisible(); ++i)
        RunEventLoop(10);
    ASSERT_TRUE(sourceMenu.isVisible());
    QTest::keyClick(&sourceMenu, Qt::Key_R);
    // The name set above is gone only if the key press reached the Reset command, so this proves
    // more than that the menu closed.
    EXPECT_TRUE(ws().SrName.empty());
    EXPECT_FALSE(sourceMenu.isVisible());

    // Every command of the table is there by its object name, with its caption, and says
    // its caption to a screen reader.
    for (const TActionSpec& spec : Actions()) {
        SCOPED_TRACE(spec.objectName);
        QAction& action = Act(spec.objectName);
        // A caption that follows the state ("Undo Reset Source", a recent file) starts as given.
        if (spec.captionOf)
            continue;
        EXPECT_EQ(Plain(action.text()), QString::fromLatin1(spec.caption));
        EXPECT_EQ(action.toolTip(), QString::fromLatin1(spec.caption));
    }
    QMenu& source = *frm_->menuBar()->actions()[3]->menu();
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(&source);
    ASSERT_NE(menu, nullptr);
    // The separator counts as a child: "Reset" is 0, the separator 4 and "Rotate" 5, which makes
    // eight in all.
    ASSERT_EQ(menu->childCount(), 8);
    EXPECT_EQ(menu->child(5)->text(QAccessible::Name), "Rotate");
}

TEST_F(WindowCommandsTest, UpdateRulesFollowSelectionSourceAndSettings)
{
    // 700 is no texture size: the start takes 512, and the check mark shows it.
    Start("[Setup]\nTxWidth=700\nDepthMapWidth=1024\n");
    // The steps build on each other: each change is applied to the Workspace the step before left.
    // The map names only the actions that the step is about.
    struct Step {
        const char* what;
        std::function<void(Workspace&)> change;
        std::map<const char*, bool> enabled;
    };
    const std::vector<Step> steps{
        {"start, no source", [](Workspace&) {},
         {{"AcTextureBake", true}, {"AcTextureBakeShadow", false}, {"AcSourceOpen", true}, {"AcSourceSave", true},
          {"AcSourceRotate", false}, {"AcSourceFilpHorizontal", false}, {"AcSourceFlipVertical", false}}},
        {"a source on side 0",
         [](Workspace& ws) {
             // The picture stays on side 0 for the later steps. That Rotate is disabled again on
             // the shadow layer and on side 1 therefore shows that the rule looks at the selected
             // side, not at whether there is a source anywhere.
             ws.SoBmp[0].SetSize(4, 2);
             ws.SoBmp[0].Clear(0xFF102030u);
         },
         {{"AcSourceRotate", true}, {"AcSourceFilpHorizontal", true}, {"AcSourceFlipVertical", true},
          {"AcTextureReset", true}}},
        {"the shadow layer", [](Workspace& ws) { ws.SelectSide(6); },
         {{"AcTextureBake", false}, {"AcTextureBakeShadow", true}, {"AcSourceOpen", false}, {"AcSourceSave", false},
          {"AcSourceRotate", false}, {"AcSourceReset", true}}},
        {"side 1, without source", [](Workspace& ws) { ws.SelectSide(1); },
         {{"AcTextureBake", true}, {"AcTextureBakeShadow", false}, {"AcSourceRotate", false}, {"AcSourceOpen", true}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(ws());
        // The change went straight into the Workspace without any command, so the actions follow
        // only when the loop has gone through an idle pass.
        RunEventLoop(20);
        for (const auto& [name, enabled] : step.enabled)
            EXPECT_EQ(Act(name).isEnabled(), enabled) << name;
    }

    // Gives the check marks as one string in the order of the names, so "010" says that the middle
    // one of three is checked and no other.
    const auto checks = [this](std::initializer_list<const char*> names) {
        std::string marks;
        for (const char* name : names)
            marks += Act(name).isChecked() ? '1' : '0';
        return marks;
    };
    EXPECT_EQ(checks({"AcTextureSize0512", "AcTextureSize1024", "AcTextureSize2048"}), "100");
    EXPECT_EQ(checks({"AcTextureResolution0512", "AcTextureResolution1024", "AcTextureResolution2048"}), "010");
    EXPECT_EQ(checks({"AcTextureGrid", "AcTextureFullBright"}), "11");
    // No event loop runs between these triggers and the checks below: the commands themselves have
    // to bring the marks, the settings and the status label up to date.
    Act("AcTextureSize2048").trigger();
    Act("AcTextureResolution0512").trigger();
    Act("AcTextureGrid").trigger();
    EXPECT_EQ(checks({"AcTextureSize0512", "AcTextureSize1024", "AcTextureSize2048"}), "001");
    EXPECT_EQ(checks({"AcTextureResolution0512", "AcTextureResolution1024", "AcTextureResolution2048"}), "100");
    EXPECT_EQ(checks({"AcTextureGrid", "AcTextureFullBright"}), "01");
    EXPECT_EQ(ws().Settings.TxWidth, 2048);
    EXPECT_EQ(ws().Textures[0].LayerSide(), 2048);
    EXPECT_EQ(ws().Settings.DepthMapWidth, 512);
    EXPECT_EQ(Child<QLabel>(*frm_, "StatusLabel3").text(), "Size:2048x2048");

    // A disabled command's shortcut does nothing: Ctrl+D on a side, Ctrl+B on the shadow layer.
    ws().TxName = "kept.png";
    PressKeys(Qt::CTRL | Qt::Key_D);
    // Turns the rule round: on side 1 the shadow bake was the disabled one, on layer 6 it is the
    // plain bake. The texture name must come through both key presses unchanged.
    ws().SelectSide(6);
    PressKeys(Qt::CTRL | Qt::Key_B);
    EXPECT_EQ(ws().TxName, "kept.png");
}

// The commands that need nothing but the Workspace, reached from their menu entries and the
// check box.
TEST_F(WindowCommandsTest, TableCommandsChangeTheWorkspace)
{
    Start();
    ws().SelectSide(2);
    // One red pixel in the corner of a black 3x2 picture shows where each turn or flip takes it.
    // Side 5 gets the same picture, so that a reset of the selected side can be told from a reset
    // of all.
    const auto withSource = [](Workspace& ws) {
        ws.SoBmp[2].SetSize(3, 2);
        ws.SoBmp[2].Clear(0xFF000000u);
        ws.SoBmp[2].SetPixel(0, 0, 0xFFFF0000u);
        ws.SoBmp[5] = ws.SoBmp[2];
        ws.SrName = "src.png";
        ws.TxName = "tex.png";
    };
    struct Case {
        const char* action;
        std::function<bool(const Workspace&)> done;
    };
    const std::vector<Case> cases{
        {"AcSourceRotate", [](const Workspace& ws) {
             // A quarter turn clockwise: 3x2 becomes 2x3, and the red pixel goes from (0, 0) to
             // (1, 0). The flips below start from the fresh picture again, so they take it to (2,
             // 0) and to (0, 1).
             return ws.SoBmp[2].Width() == 2 && ws.SoBmp[2].Height() == 3 && ws.SoBmp[2].Pixel(1, 0) == 0xFFFF0000u;
         }},
        {"AcSourceFilpHorizontal", [](const Workspace& ws) { return ws.SoBmp[2].Pixel(2, 0) == 0xFFFF0000u; }},
        {"AcSourceFlipVertical", [](const Workspace& ws) { return ws.SoBmp[2].Pixel(0, 1) == 0xFFFF0000u; }},
        {"AcSourceReset", [](const Workspace& ws) {
             // Only the selected side is emptied. Side 5 keeps its picture, and the preview of
             // side 2 is white again.
             return ws.SoBmp[2].IsEmpty() && !ws.SoBmp[5].IsEmpty() && ws.SrName.empty() && ws.SoPreview[2].Pixel(0, 0) == 0xFFFFFFFFu;
         }},
        {"AcSourceResetAll", [](const Workspace& ws) { return ws.SoBmp[2].IsEmpty() && ws.SoBmp[5].IsEmpty(); }},
        {"AcTextureReset", [](const Workspace& ws) { return ws.TxName.empty() && ws.SrName == "src.png"; }},
        {"AcTextureFullBright", [](const Workspace& ws) { return !ws.Settings.FullBright; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        withSource(ws());
        ws().Settings.FullBright = true;
        // Uses up the update flags that earlier cases left. Without this pass the last check of
        // the loop could be met by an old flag, though the command had set none.
        RunEventLoop(10);
        EXPECT_FALSE(ws().isUpdateTexture || ws().isUpdateImage1);
        Act(c.action).trigger();
        EXPECT_TRUE(c.done(ws()));
        EXPECT_TRUE(ws().isUpdateTexture || ws().isUpdateImage1); // the views follow at the next pass
    }

    // The check box "Visible" shows and sets the selected layer's visibility.
    auto& visible = Child<QCheckBox>(*frm_, "CbLayerVisible");
    // Tests both directions. Here the Workspace changes and the box follows after an idle pass;
    // the clicks below change the layer at once.
    ws().Textures[0].Tx[2].isVisible = true;
    RunEventLoop(10);
    EXPECT_TRUE(visible.isChecked());
    test::Click(visible);
    EXPECT_FALSE(ws().Textures[0].Tx[2].isVisible);
    EXPECT_FALSE(visible.isChecked());
    EXPECT_TRUE(ws().isUpdateTexture);
    test::Click(visible);
    EXPECT_TRUE(ws().IsLayerVisible());
    EXPECT_TRUE(visible.isChecked());
}

// The side view's pop-up menu from the keyboard: the Menu key or Shift+F10, then the arrows.
TEST_F(WindowCommandsTest, SideViewPopupMenuOpensFromTheKeyboard)
{
    Start();
    QMenu& popup = Child<QMenu>(*frm_, SideViewPopupMenu);
    QWidget& view = frm_->SideView();
    for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Menu), Qt::SHIFT | Qt::Key_F10}) {
        SCOPED_TRACE(QKeySequence(keys).toString().toStdString());
        // A scroll offset that only "Reset Position" is expected to take back to 0, so it shows
        // that the menu entry was really carried out. It is set anew for each of the two key
        // combinations.
        ws().ViewTransform.ViewScrollX = 40;
        view.setFocus();
        QTest::keyClick(&view, keys.key(), keys.keyboardModifiers());
        for (int i = 0; i < 50 && !popup.isVisible(); ++i)
            RunEventLoop(10);
        ASSERT_TRUE(popup.isVisible());
        // Opening the menu by key must not leave the Workspace believing that a mouse button is
        // held.
        EXPECT_EQ(ws().MouseDown(), 0);
        // The menu opens with no entry chosen, so the first Down goes to the first entry and
        // Return sets it off.
        QTest::keyClick(&popup, Qt::Key_Down);
        QTest::keyClick(&popup, Qt::Key_Return); // "Reset Position"
        EXPECT_EQ(ws().ViewTransform.ViewScrollX, 0);
        EXPECT_FALSE(popup.isVisible());
    }
}

// Each file command asks its own dialog, and a cancel at any step changes nothing.
TEST_F(WindowCommandsTest, FileDialogsHaveTheirTitlesAndFiltersAndCancelChangesNothing)
{
    Start("[Setup]\nDepthMapWidth=512\nFile OverWrite=1\n");
    // A source is loaded and a layer made visible first, so that there is something a cancelled
    // command could lose.
    dialogs_.Answer(Picture("red.png", Qt::red));
    Act("AcSourceOpen").trigger();
    ws().Textures[0].Tx[0].isVisible = true;
    // Packs the three file names, one digit per layer for its visibility, the source width and the
    // first object's name into one string, so a single comparison covers them all.
    const auto state = [this] {
        std::string texts = ws().ScName + "|" + ws().TxName + "|" + ws().SrName;
        for (const TTxLayer& layer : ws().Textures[0].Tx)
            texts += layer.isVisible ? '1' : '0';
        return texts + std::to_string(ws().SoBmp[0].Width()) + ws().CS.CS[0].name;
    };
    const std::string before = state();
    struct Case {
        const char* action;
        bool save;
        QString title;
        QString filterStart;
    };
    const std::vector<Case> cases{
        {"AcFileOpen", false, "Load Object File / Sculpted Prim File", "All File|*.tga;*.bmp;*.jpg;*.png;*.obj;*.dae|"},
        {"AcTextureOpen", false, "Load Texture", "All File|*.tga;*.bmp;*.jpg;*.png;*.psd|BMP File|*.bmp|"},
        {"AcTextureSave", true, "Save Texture", "PNG File|*.png|TGA File|*.tga|PSD File|*.psd"},
        {"AcSourceOpen", false, "Load Source Texture", "All File|*.tga;*.bmp;*.jpg;*.png;*.psd|"},
        {"AcSourceSave", true, "Save Source Texture", "PNG File|*.png|TGA File|*.tga"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // Texture "Open ..." asks its dialog first: OK there, then the file dialog is cancelled.
        ModalAnswers answers;
        // Works whatever dialog comes up: OK where there is such a button, else reject. An
        // unexpected dialog thus can't block the test, and the count of dialogs seen reports it
        // afterwards.
        answers.Then([](QWidget& dlg) {
            if (auto* ok = dlg.findChild<QPushButton*>("BtOK"))
                QTest::mouseClick(ok, Qt::LeftButton);
            else
                static_cast<QDialog&>(dlg).reject();
        });
        dialogs_.uses.clear();
        dialogs_.Cancel();
        Act(c.action).trigger();
        // Of the five commands only Texture "Open ..." puts a dialog of its own before the file
        // dialog.
        EXPECT_EQ(answers.seen.size(), std::string_view(c.action) == "AcTextureOpen" ? 1u : 0u);
        ASSERT_EQ(dialogs_.uses.size(), 1u);
        EXPECT_EQ(dialogs_.uses[0].save, c.save);
        EXPECT_EQ(dialogs_.uses[0].title, c.title);
        // Compares the beginning only, since some of the expected strings stop before the end of
        // the filter list.
        EXPECT_TRUE(dialogs_.uses[0].filter.startsWith(c.filterStart)) << dialogs_.uses[0].filter.toStdString();
        // The overwrite question only when existing files are overwritten.
        EXPECT_EQ(dialogs_.uses[0].askOverwrite, c.save);
        EXPECT_EQ(state(), before);
    }
    // Cancel in the Texture and Property dialogs: no file asked for, nothing changed.
    for (const char* action : {"AcTextureOpen", "AcTextureProperty"}) {
        SCOPED_TRACE(action);
        ModalAnswers answers;
        // No file answer is queued here. The file dialog comes after OK, so a cancel must end the
        // command before anything is asked of it.
        answers.Then([](QWidget& dlg) { QTest::mouseClick(&Child<QPushButton>(dlg, "BtCancel"), Qt::LeftButton); });
        dialogs_.uses.clear();
        Act(action).trigger();
        // Nothing left means that the dialog did show and was cancelled; otherwise the checks
        // below would pass without having tested anything.
        EXPECT_EQ(answers.Left(), 0u);
        EXPECT_TRUE(dialogs_.uses.empty());
        EXPECT_EQ(state(), before);
        EXPECT_EQ(ws().CS.CS[0].UVProf, TUVProf{});
    }
    // Looks at the files directly in the home folder. Setup.ini lies in a subfolder and isn't
    // listed, so only the picture made above may appear.
    std::vector<fs::path> written;
    for (const auto& entry : fs::directory_iterator(Dir()))
        if (entry.is_regular_file())
            written.push_back(entry.path().filename());
    EXPECT_EQ(written, std::vector<fs::path>{"red.png"});
}

TEST_F(WindowCommandsTest, SourceSaveTakesTheFormatOfTheSelectedFilter)
{
    Start();
    // The name says PNG and the filter says TGA: the filter wins, and the suffix is replaced
    // rather than added to.
    dialogs_.Answer(Dir() / "a.png", 1); // "TGA File" selected
    Act("AcSourceSave").trigger();
    EXPECT_TRUE(fs::exists(Dir() / "a.tga"));
    EXPECT_FALSE(fs::exists(Dir() / "a.png"));
    EXPECT_EQ(ws().SrName, "a.tga");
    // The settings of this test don't turn overwriting on, so the dialog isn't told to ask; with
    // "File OverWrite=1" the test above expects the opposite.
    EXPECT_FALSE(dialogs_.uses.back().askOverwrite);

    dialogs_.Answer(Dir() / "b.tga", 0); // "PNG File"
    Act("AcSourceSave").trigger();
    EXPECT_TRUE(fs::exists(Dir() / "b.png"));
    // The saved picture is one pixel short of twice the object width: a width of 64 would give
    // 127.
    EXPECT_EQ(QImage(QString::fromStdString((Dir() / "b.png").string())).width(), 2 * ws().Settings.SoObjWidth - 1);
}

// A second save under the same name is numbered; the renaming is told in one box, once.
TEST_F(WindowCommandsTest, RenameMessagesAreShownOnceThenEmptied)
{
    Start();
    ModalAnswers boxes;
    QString told;
    // The text is read while the box is open, since the box may be gone once the command returns.
    // It stays empty if the dialog isn't a message box.
    boxes.Then([&told](QWidget& box) {
        auto* mb = qobject_cast<QMessageBox*>(&box);
        told = mb ? mb->text() : QString();
        static_cast<QDialog&>(box).accept();
    });
    // Both saves ask for t.png. The first finds the name free and says nothing; the second finds
    // the file there and becomes t_001.png.
    for (int i = 0; i < 2; ++i)
        dialogs_.Answer(Dir() / "t.png");
    Act("AcTextureSave").trigger();
    EXPECT_EQ(ws().TxName, "t.png");
    EXPECT_TRUE(boxes.seen.empty());
    Act("AcTextureSave").trigger();
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].className, "QMessageBox");
    EXPECT_TRUE(told.contains("t_001.png")) << told.toStdString();
    EXPECT_EQ(ws().TxName, "t_001.png");
    // The list must be empty after it was shown, or the next command would tell the same renaming
    // again.
    EXPECT_TRUE(ws().RenameMessages.empty());
    EXPECT_TRUE(fs::exists(Dir() / "t_001.png"));
}

// Failures reach the user once and keep what there was.
TEST_F(WindowCommandsTest, FailedLoadsAndSavesSayWhyAndKeepTheState)
{
    Start();
    std::vector<QString> texts;
    // Queues a number of answers that each note the text of a box and accept it. The noted texts
    // are what the checks count afterwards.
    const auto answerBoxes = [&texts](ModalAnswers& boxes, int count) {
        for (int i = 0; i < count; ++i)
            boxes.Then([&texts](QWidget& box) {
                auto* message = qobject_cast<QMessageBox*>(&box);
                texts.push_back(message ? message->text() : QString("not a message box"));
                static_cast<QDialog&>(box).accept();
            });
    };

    // A texture file that holds no image: said once, the layer and the name stay.
    std::ofstream(Dir() / "bad.png") << "no picture in here";
    ws().TxName = "kept.png";
    {
        ModalAnswers boxes;
        boxes.Then([](QWidget& dlg) { QTest::mouseClick(&Child<QPushButton>(dlg, "BtOK"), Qt::LeftButton); });
        // Two answers for one expected box: should a second box come, it is closed and noted, and
        // the count of 1 below fails, where a missing answer would leave the test waiting in the
        // box.
        answerBoxes(boxes, 2);
        dialogs_.Answer(Dir() / "bad.png");
        Act("AcTextureOpen").trigger();
        // Gives a box that is shown only after the command returned, from the event loop, the
        // chance to be counted as well.
        RunEventLoop(10);
    }
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].contains("bad.png")) << texts[0].toStdString();
    EXPECT_EQ(ws().TxName, "kept.png");
    EXPECT_FALSE(ws().Textures[0].Tx[0].isVisible);
    texts.clear();

    std::ofstream(Dir() / "broken.obj") << "v 1 2\nf 1 2 3 4 5\nthis is no model\n";
    {
        ModalAnswers boxes;
        answerBoxes(boxes, 2);
        dialogs_.Answer(Dir() / "broken.obj");
        Act("AcFileOpen").trigger();
        RunEventLoop(10);
    }
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].contains("can't be read")) << texts[0].toStdString();
    // The model from the start, one object named "Sphere", is still there: a failed load must not
    // clear the old model first.
    ASSERT_EQ(ws().CS.Count, 1);
    EXPECT_EQ(ws().CS.CS[0].name, "Sphere");

    // Where nothing can be written: a folder without write rights (which the superuser
    // ignores) and a folder that is a file.
    const fs::path locked = Dir() / "locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    std::ofstream(Dir() / "plain.txt") << "a file, not a folder\n";
    // Tries the lock out by writing a file. Where that succeeds, as it does for the superuser, the
    // folder can't stand for an unwritable one and is left out below.
    const bool lockHolds = !std::ofstream(locked / "probe");
    fs::remove(locked / "probe");
    // A path below a plain file can't be created by anybody, so at least this case runs under
    // every user.
    std::vector<fs::path> folders{Dir() / "plain.txt"};
    if (lockHolds)
        folders.push_back(locked);
    for (const fs::path& folder : folders) {
        for (const char* action : {"AcTextureSave", "AcSourceSave"}) {
            SCOPED_TRACE(folder.filename().string() + " " + action);
            texts.clear();
            ws().TxName = "kept.png";
            ws().SrName = "kept.tga";
            ModalAnswers boxes;
            answerBoxes(boxes, 2);
            dialogs_.Answer(folder / "t.png");
            Act(action).trigger();
            RunEventLoop(10);
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_TRUE(texts[0].contains("t.png")) << texts[0].toStdString();
            EXPECT_EQ(ws().TxName, "kept.png");
            EXPECT_EQ(ws().SrName, "kept.tga");
        }
    }
    fs::permissions(locked, fs::perms::owner_all);
    // Not even a partly written file may stay behind. This holds without the lock too, as the
    // probe file was removed.
    EXPECT_TRUE(fs::is_empty(locked));
}

// Texture "Open ...": the Texture dialog picks object and layer, preset to the selection.
TEST_F(WindowCommandsTest, TextureOpenLoadsIntoTheLayerTheDialogChose)
{
    Start();
    const fs::path red = Picture("red.png", Qt::red);
    struct Step {
        int select;      // side button tag
        int presetRing;  // the rectangle shown as the dialog opens
        const char* click; // a layer button, or null
        bool ok;
        int loadedLayer; // -1: nothing loaded
    };
    const std::vector<Step> steps{
        {3, 3, nullptr, true, 3},
        {6, 6, "SideBtn2", true, 2},
        {1, 1, nullptr, false, -1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.select);
        ws().SelectSide(step.select);
        // Hides what the step before loaded, so that the one layer visible at the end is the one
        // this step filled.
        ws().ResetTextures();
        ModalAnswers answers;
        std::string rings;
        answers.Then([&](QWidget& dlg) {
            // Notes the seven rectangles as digits, with tag 6 for the shadow layer. With side 3
            // selected the result has to be "0001000".
            for (int tag = 0; tag < 7; ++tag)
                rings += Child<QFrame>(dlg, tag == 6 ? QString("BtShadowR") : QString("SideBtR%1").arg(tag)).isVisible() ? '1' : '0';
            EXPECT_EQ(Child<QListWidget>(dlg, "ListBox1").currentRow(), 0);
            // The second step opens with the shadow layer preset and then picks side 2; the
            // picture must go to layer 2, so the click counts and not the selection in the window.
            if (step.click)
                QTest::mouseClick(&Child<QPushButton>(dlg, step.click), Qt::LeftButton);
            QTest::mouseClick(&Child<QPushButton>(dlg, step.ok ? "BtOK" : "BtCancel"), Qt::LeftButton);
        });
        dialogs_.uses.clear();
        dialogs_.Answer(red);
        Act("AcTextureOpen").trigger();
        std::string expectedRings(7, '0');
        expectedRings[static_cast<std::size_t>(step.presetRing)] = '1';
        EXPECT_EQ(rings, expectedRings);
        EXPECT_EQ(dialogs_.uses.size(), step.ok ? 1u : 0u);
        for (int layer = 0; layer < 7; ++layer)
            EXPECT_EQ(ws().Textures[0].Tx[static_cast<std::size_t>(layer)].isVisible, layer == step.loadedLayer) << layer;
        if (step.ok)
            EXPECT_EQ(ws().TxName, "red.png");
        // The cancelled step never asks for its file. The unused answer is dropped here, or a
        // later step would receive it in place of its own.
        dialogs_.answers.clear();
    }
}

TEST_F(WindowCommandsTest, PropertyGivesEveryObjectOneProfile)
{
    Start();
    // The same triangle under three materials is read as three objects, the least that shows a
    // profile reaching more than the first and the last.
    std::ofstream(Dir() / "three.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
                                          "usemtl A\nf 1/1 2/2 3/3\nusemtl B\nf 1/1 2/2 3/3\nusemtl C\nf 1/1 2/2 3/3\n";
    dialogs_.Answer(Dir() / "three.obj");
    Act("AcFileOpen").trigger();
    ASSERT_EQ(ws().CS.Count, 3);
    // Only the first object gets a profile of its own. The dialog has to show these values, and OK
    // has to replace them and those of the other two objects as well.
    ws().CS.CS[0].UVProf = {2, 2, 0.5, 0};

    ModalAnswers answers;
    answers.Then([](QWidget& dlg) {
        EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(dlg, "SpinBox1").value(), 2);
        EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(dlg, "SpinBox2").value(), 2);
        Child<QDoubleSpinBox>(dlg, "SpinBox1").setValue(1);
        Child<QDoubleSpinBox>(dlg, "SpinBox2").setValue(1);
        Child<QDoubleSpinBox>(dlg, "SpinBox3").setValue(0);
        QTest::mouseClick(&Child<QPushButton>(dlg, "BtOK"), Qt::LeftButton);
    });
    // The answer for the second showing: it enters a 9 and cancels, and that 9 must not turn up in
    // any object.
    answers.Then([](QWidget& dlg) {
        Child<QDoubleSpinBox>(dlg, "SpinBox1").setValue(9);
        QTest::mouseClick(&Child<QPushButton>(dlg, "BtCancel"), Qt::LeftButton);
    });
    // Lets the idle pass take back the update flag that loading the model may have set, so that
    // the flag checked after the command is the command's own.
    RunEventLoop(10);
    Act("AcTextureProperty").trigger();
    for (const TOBJState& object : ws().CS.CS)
        EXPECT_EQ(object.UVProf, (TUVProf{1, 1, 0, 0})) << object.name;
    EXPECT_TRUE(ws().isUpdateTexture);
    RunEventLoop(10);
    Act("AcTextureProperty").trigger(); // cancelled: nothing changes, the preview is made again
    EXPECT_TRUE(ws().isUpdateTexture);
    EXPECT_EQ(ws().CS.CS[2].UVProf, (TUVProf{1, 1, 0, 0}));
    // A turn of the model keeps the profile.
    Child<QDoubleSpinBox>(*frm_, "SbRotX").setValue(30);
    EXPECT_EQ(ws().CS.CS[1].UVProf, (TUVProf{1, 1, 0, 0}));
}

TEST_F(WindowCommandsTest, HelpShowsTheVersionAndOpensTheWebSite)
{
    Start();
    ModalAnswers answers;
    QString version, title;
    answers.Then([&](QWidget& dlg) {
        // Title and version are copied while the dialog is open, because it may not exist any more
        // when the checks run.
        title = dlg.windowTitle();
        version = Child<QLabel>(dlg, "Label6").text();
        // The link opens the same page as the command.
        emit Child<QLabel>(dlg, "Label4").linkActivated(QString::fromLatin1(MakerWebSite));
        QTest::mouseClick(&Child<QPushButton>(dlg, "BtOK"), Qt::LeftButton);
    });
    Act("AcHelpAbout").trigger();
    EXPECT_EQ(title, "Version Infomation");
    EXPECT_EQ(version, ProgramVersionText());
    Act("AcHelpWebSite").trigger();
    // The link in the dialog came first and the menu command second, so the two entries stand for
    // the two ways to the page.
    ASSERT_EQ(opened_.size(), 2u);
    EXPECT_EQ(opened_[1], QUrl(QString::fromLatin1(MakerWebSite)));
    EXPECT_EQ(opened_[0], opened_[1]);
}

// File "Exit" (Ctrl+X) closes the window, which stores the settings on its way out.
TEST_F(WindowCommandsTest, ExitClosesTheWindowAndStoresTheSettings)
{
    Start();
    // Changes one setting away from its start value. The Setup.ini written by Start has no TxWidth
    // line, so the one found at the end can only come from the window closing.
    Act("AcTextureSize1024").trigger();
    PressKeys(Qt::CTRL | Qt::Key_X);
    EXPECT_FALSE(frm_->isVisible());
    std::ifstream ini(Dir() / "ORBEL PROJECT" / "velura" / "Setup.ini");
    const std::string stored((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
    EXPECT_NE(stored.find("TxWidth=1024"), std::string::npos) << stored;
}

// A user's session: a model, a source, a bake, the shadow, the texture saved as a layered
// PSD file, and that file read back by another program.
TEST_F(WindowCommandsTest, FromModelToSavedLayeredTexture)
{
    // Checked before the window is made. A missing tool fails the test instead of skipping it, so
    // the check of the saved file can't drop out unnoticed.
    ASSERT_TRUE(testing::PsdToolsAvailable()) << "python3-psd-tools is missing: scripts/setup installs it";
    Start();
    // A model of another program, with texture coordinates.
    dialogs_.Answer(fs::path(VELURA_FIXTURES) / "obj" / "trimesh" / "fuze.obj");
    Act("AcFileOpen").trigger();
    EXPECT_EQ(ws().ScName, "fuze.obj");
    ASSERT_EQ(ws().CS.Count, 1);
    RunEventLoop(20);

    dialogs_.Answer(Picture("green.png", Qt::green, 64, 64));
    Act("AcSourceOpen").trigger();
    EXPECT_TRUE(Child<QLabel>(*frm_, "StatusLabel2").text().endsWith("green.png"));
    PressKeys(Qt::CTRL | Qt::Key_B);
    ASSERT_TRUE(ws().Textures[0].Tx[0].isVisible);
    RunEventLoop(20);

    // The one bake button serves both bakes: selecting the shadow layer changes its caption, and
    // the same click then bakes the shadow instead of a side.
    QTest::mouseClick(&Child<QPushButton>(*frm_, "BtShadow"), Qt::LeftButton);
    auto& bake = Child<QPushButton>(*frm_, "BtBake");
    EXPECT_EQ(bake.text(), "Bake Shadow");
    QTest::mouseClick(&bake, Qt::LeftButton);
    ASSERT_TRUE(ws().Textures[0].Tx[ShadowLayer].isVisible);
    RunEventLoop(20);

    dialogs_.Answer(Dir() / "out.psd", 2); // "PSD File"
    Act("AcTextureSave").trigger();
    EXPECT_EQ(ws().TxName, "out.psd");
    EXPECT_TRUE(Child<QLabel>(*frm_, "StatusLabel1").text().endsWith("out.psd"));

    const auto layers = ReadPsdLayers(Dir() / "out.psd");
    ASSERT_TRUE(layers);
    std::vector<std::string> names;
    for (const PsdLayer& layer : *layers)
        names.push_back(layer.name);
    // The order matters below, where the layers are taken by index: 0 is the base, 1 the baked
    // side, 2 the shadow and 3 the grid. Sides that were never baked don't appear in the file.
    ASSERT_EQ(names, (std::vector<std::string>{"Base", "0", "Shadow", "Grid"}));
    for (const PsdLayer& layer : *layers) {
        EXPECT_EQ(layer.width, 512) << layer.name;
        EXPECT_EQ(layer.height, 512) << layer.name;
    }
    // The baked layers hold what the bakes made: the green source where the front sees the
    // model, and the shade over the whole model.
    const Bitmap front = ws().Textures[0].LayerCopy(0);
    const Bitmap shadow = ws().Textures[0].LayerCopy(ShadowLayer);
    // The same opaque green that the script counts as (0, 255, 0, 255). The lower limit keeps two
    // empty pictures from passing as equal.
    const long green = CountPixels(front, [](TAlphaColor c) { return c == 0xFF00FF00u; });
    EXPECT_GT(green, 1000);
    EXPECT_EQ((*layers)[1].green, green);
    // The top byte is the alpha, so this counts each pixel that isn't fully transparent, as p[3] >
    // 0 does in the script.
    EXPECT_EQ((*layers)[1].visible, CountPixels(front, [](TAlphaColor c) { return (c >> 24) != 0; }));
    EXPECT_GT((*layers)[2].visible, 1000);
    EXPECT_EQ((*layers)[2].visible, CountPixels(shadow, [](TAlphaColor c) { return (c >> 24) != 0; }));
    // The base has no transparent pixel: 512 * 512 = 262144.
    EXPECT_EQ((*layers)[0].visible, 512 * 512);
    EXPECT_GT((*layers)[3].visible, 0);
}

// While a bake runs its progress dialog is modal: keys pressed on the window and commands
// set off elsewhere do nothing, and the bake runs once.
TEST_F(WindowCommandsTest, CommandsWaitWhileABakeRuns)
{
    Start();
    dialogs_.Answer(Picture("green.png", Qt::green, 64, 64));
    Act("AcSourceOpen").trigger();
    ModalAnswers answers;
    QString shown;
    // Runs while the progress dialog is open, so the keys and both triggers arrive in the middle
    // of the bake. Had one of them worked, the source would be gone or the window closed.
    answers.Then([&](QWidget& dlg) {
        shown = dlg.objectName();
        for (const QKeyCombination keys : {Qt::CTRL | Qt::Key_B, Qt::CTRL | Qt::Key_X, Qt::CTRL | Qt::Key_D})
            QTest::keyClick(frm_.get(), keys.key(), keys.keyboardModifiers());
        Act("AcSourceResetAll").trigger();
        Act("AcFileExit").trigger();
    });
    QTest::mouseClick(&Child<QPushButton>(*frm_, "BtBake"), Qt::LeftButton);
    RunEventLoop(20);
    EXPECT_EQ(shown, "DrawDlg");
    EXPECT_EQ(answers.seen.size(), 1u);
    EXPECT_TRUE(frm_->isVisible());
    EXPECT_FALSE(ws().SoBmp[0].IsEmpty());
    EXPECT_TRUE(ws().Textures[0].Tx[0].isVisible);
    EXPECT_EQ(ws().SrName, "green.png");

    // Ctrl+B pressed twice: two bakes, one after the other.
    ModalAnswers twice;
    // ModalAnswers notes a dialog only while an answer is queued, so three are given for the two
    // bakes expected: a third dialog would be noted and break the count. They do nothing, as the
    // progress dialog closes by itself.
    for (int i = 0; i < 3; ++i)
        twice.Then([](QWidget&) {});
    PressKeys(Qt::CTRL | Qt::Key_B);
    PressKeys(Qt::CTRL | Qt::Key_B);
    RunEventLoop(20);
    ASSERT_EQ(twice.seen.size(), 2u);
    EXPECT_EQ(twice.seen[1].objectName, "DrawDlg");
}

} // namespace
} // namespace velura::ui
