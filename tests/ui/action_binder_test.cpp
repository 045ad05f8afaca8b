// The action table made into menus, shortcuts and buttons, and the update pass that enables
// them; and the control-binding table writing each setting from its own control.
#include "app/actions.h"
#include "app/workspace.h"
#include "ui/action_binder.h"
#include "ui/control_bindings.h"
#include "ui/support/widget_helper.h"

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QDoubleSpinBox>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <set>
#include <string>

namespace velura::ui {
namespace {

// Walks the whole action table once. The trace carries the object name, so a failure tells which
// row broke the rule.
TEST(ActionTable, NamesAreUniqueAndShortcutsReadable)
{
    std::set<std::string> names;
    for (const TActionSpec& spec : Actions()) {
        SCOPED_TRACE(spec.objectName);
        // insert reports false for a name already in the set, so a duplicate fails at its second
        // row.
        EXPECT_TRUE(names.insert(spec.objectName).second);
        // The object name starts with Ac and the menu it stands in (a pop-up menu's name is
        // spelt "PopUpMenu1", its commands "AcPopupMenu1...").
        const std::string menu = spec.category;
        // indexOf gives 0 only for a prefix; a name without the text gives -1 and one that holds
        // it further in a positive place, and both fail.
        EXPECT_EQ(QString::fromLatin1(spec.objectName).indexOf(QString::fromStdString("Ac" + menu), 0, Qt::CaseInsensitive), 0);
        // A row may have no menu, and a null pointer must not reach std::string. Of a path with a
        // slash only the part before the first one counts; without a slash find gives npos and
        // substr keeps the whole text.
        if (spec.menu)
            EXPECT_EQ(std::string(spec.menu).substr(0, std::string(spec.menu).find('/')), menu);
        // Compares addresses, not contents: the lookup by id must give this very row, so two rows
        // sharing an id cannot both pass.
        EXPECT_EQ(&Action(spec.id), &spec);
        // "No shortcut" is an empty string here, not null, as the pointer is read without a check.
        if (*spec.shortcut) {
            const QList<QKeySequence> keys = QKeySequence::listFromString(QString::fromLatin1(spec.shortcut), QKeySequence::PortableText);
            // Reading the text and writing it back must change nothing. A key Qt cannot read, or
            // one spelt another way such as "ctrl+b" for "Ctrl+B", comes back different.
            EXPECT_EQ(QKeySequence::listToString(keys, QKeySequence::PortableText), QString::fromLatin1(spec.shortcut));
        }
    }
}

// The order of the members matters. The workspace needs the folder's path, and the bar and the
// binder need the window. Destruction runs backwards, so the bar, a member that is also the
// window's child, leaves its parent before the window would delete its children.
class ActionBinderTest : public ::testing::Test {
protected:
    QTemporaryDir folder_;
    Workspace ws_{std::filesystem::path(folder_.path().toStdString())};
    QWidget window_;
    QMenuBar bar_{&window_};
    TActionBinder binder_{ws_, &window_};
};

TEST_F(ActionBinderTest, WindowHandlersRunInsteadOfTheTablesAndNeverReentrantly)
{
    int bakes = 0, exits = 0;
    // The handler counts first and then triggers, so a nested run that got through would show in
    // the counts.
    binder_.SetHandler(TActionId::TextureBake, [&] {
        ++bakes;
        // A command that sets off another, or itself, while it runs: dropped.
        binder_.ActionOf(TActionId::TextureBake)->trigger();
        binder_.ActionOf(TActionId::FileExit)->trigger();
    });
    binder_.SetHandler(TActionId::FileExit, [&exits] { ++exits; });
    binder_.BuildMenus(bar_);

    QAction* bake = binder_.ActionOf(TActionId::TextureBake);
    ASSERT_NE(bake, nullptr);
    EXPECT_EQ(bake->objectName(), "AcTextureBake");
    EXPECT_EQ(bake->text(), "&Bake");
    EXPECT_EQ(bake->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
    EXPECT_EQ(binder_.ActionOf(TActionId::FileExit)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
    // Exit works when triggered alone. That makes the later check meaningful: exits staying at 1
    // means the trigger inside Bake was dropped, not that Exit has no handler.
    binder_.ActionOf(TActionId::FileExit)->trigger();
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(bakes, 0);
    bake->trigger();
    bake->trigger(); // pressed twice: runs twice, one after the other
    // Two, not one: the block on nested commands is lifted when a command ends, so the second
    // press runs as well.
    EXPECT_EQ(bakes, 2);
    EXPECT_EQ(exits, 1);
}

// The side view's pop-up menu stands apart from the bar; its commands change the view
// transform and never the placement.
TEST_F(ActionBinderTest, PopupMenuResetsTheSideViewTransformOnly)
{
    ws_.FormCreate();
    binder_.BuildMenus(bar_);
    for (QAction* entry : bar_.actions())
        EXPECT_NE(entry->text(), QString::fromLatin1(SideViewPopupMenu));
    QMenu* popup = binder_.PopupMenu(SideViewPopupMenu);
    ASSERT_NE(popup, nullptr);
    QStringList captions;
    for (QAction* entry : popup->actions())
        captions << entry->text();
    EXPECT_EQ(captions, QStringList({"Reset Position", "Reset Zoom"}));

    // A copy taken before the commands run; a reference would only compare the placement with
    // itself.
    const TSoRect placement = ws_.SoRect[0];
    // Read after FormCreate, so it is the zoom the workspace starts with. The last checks hold
    // both axes to this one value taken from X.
    const double startZoom = ws_.ViewTransform.ViewZoomX;
    // Zoom and scroll are both moved off their start values before either command runs, so each
    // reset has something to undo and something it must leave alone.
    ws_.ViewTransform.ViewZoomX = ws_.ViewTransform.ViewZoomY = 3 * startZoom;
    ws_.ViewTransform.ViewScrollX = 40;
    ws_.ViewTransform.ViewScrollY = -30;
    binder_.ActionOf(TActionId::PopupResetPosition)->trigger();
    EXPECT_EQ(ws_.ViewTransform.ViewScrollX, 0);
    EXPECT_EQ(ws_.ViewTransform.ViewScrollY, 0);
    // Still three times the start: resetting the position must not touch the zoom.
    EXPECT_EQ(ws_.ViewTransform.ViewZoomX, 3 * startZoom);
    binder_.ActionOf(TActionId::PopupResetZoom)->trigger();
    EXPECT_EQ(ws_.ViewTransform.ViewZoomX, startZoom);
    EXPECT_EQ(ws_.ViewTransform.ViewZoomY, startZoom);
    EXPECT_EQ(ws_.SoRect[0].XOffset, placement.XOffset);
    EXPECT_EQ(ws_.SoRect[0].XSize, placement.XSize);
}

TEST_F(ActionBinderTest, TheUpdatePassEnablesActionsAndTheirButtons)
{
    int bakes = 0;
    binder_.SetHandler(TActionId::TextureBake, [&bakes] { ++bakes; });
    binder_.BuildMenus(bar_);
    QPushButton button(QStringLiteral("Bake"), &window_);
    binder_.BindButton(button, TActionId::TextureBake);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    QAction* bake = binder_.ActionOf(TActionId::TextureBake);

    struct Step {
        bool shadowLayer;
        bool enabled;
    };
    // Enabled, disabled, enabled again: the last step shows that the update pass also switches an
    // action back on.
    for (const Step step : {Step{false, true}, Step{true, false}, Step{false, true}}) {
        SCOPED_TRACE(step.shadowLayer);
        ws_.isShadowLayer = step.shadowLayer;
        // The flag is written straight into the workspace, so it is this call that has to carry it
        // to the action and on to the bound button.
        binder_.Update();
        EXPECT_EQ(bake->isEnabled(), step.enabled);
        EXPECT_EQ(button.isEnabled(), step.enabled);
        const int before = bakes;
        button.click();
        bake->trigger(); // a disabled action does nothing, whoever triggers it
        // The click and the trigger each run the handler once. The count goes 0 to 2 in the first
        // step, stays at 2 in the second and reaches 4 in the third.
        EXPECT_EQ(bakes - before, step.enabled ? 2 : 0);
    }
}

// Each bound control writes its own setting and no other; "Lens Light" is taken only at the
// window's end.
TEST(ControlBindings, EachControlWritesItsOwnSetting)
{
    QTemporaryDir folder;
    Workspace ws(std::filesystem::path(folder.path().toStdString()));
    ws.FormCreate();
    TControlBindings bindings(ws);
    // Becomes the parent of every control made below and deletes them. Declared after the bindings
    // and the workspace, it goes before them.
    QWidget holder;
    for (const TControlBinding& binding : ControlBindings())
        bindings.Make(binding.objectName)->setParent(&holder);
    // Filled before they are connected, so that showing a setting is not taken for an edit of it.
    bindings.ShowSettings();
    bindings.Connect();

    for (const TControlBinding& binding : ControlBindings()) {
        SCOPED_TRACE(binding.objectName);
        QWidget* control = bindings.Control(binding.objectName);
        ASSERT_NE(control, nullptr);
        EXPECT_FALSE(control->accessibleName().isEmpty());
        // A copy of all settings before the edit. Each branch changes just the bound field in it,
        // so the comparison at the end also catches a write to a wrong field.
        Settings expected = ws.Settings;
        if (auto* decimal = qobject_cast<QDoubleSpinBox*>(control)) {
            decimal->setValue(binding.max);
            // A negated binding stores the opposite sign: a box showing 10 gives a setting of -10.
            expected.*std::get<double Settings::*>(binding.setting) = binding.negated ? -binding.max : binding.max;
        } else if (auto* integer = qobject_cast<QSpinBox*>(control)) {
            integer->setValue(static_cast<int>(binding.max) - 1);
            expected.*std::get<std::int32_t Settings::*>(binding.setting) = static_cast<int>(binding.max) - 1;
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            // Picks an index that differs from the current one, since setting the same index again
            // would signal no change.
            const int other = combo->currentIndex() == 0 ? 1 : 0;
            combo->setCurrentIndex(other);
            expected.*std::get<std::int32_t Settings::*>(binding.setting) = other;
        } else if (auto* radio = qobject_cast<QRadioButton*>(control)) {
            radio->click();
            // A radio button writes the tag of its table row, not a checked state.
            expected.*std::get<std::int32_t Settings::*>(binding.setting) = binding.tag;
        } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
            check->toggle();
            // expected stays as it was in this branch: toggling the box must leave the settings
            // alone for now.
            ASSERT_FALSE(binding.writesOnChange);
        } else {
            FAIL() << "unknown control";
        }
        if (binding.group == TControlGroup::Rotation) {
            EXPECT_TRUE(ws.isUpdateModel); // the model turned with the box
            // Cleared so that the next rotation control has to raise the flag itself.
            ws.isUpdateModel = false;
        }
        EXPECT_EQ(ws.Settings, expected);
    }
}

} // namespace
} // namespace velura::ui
