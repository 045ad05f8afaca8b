// The Texture, Property and About dialogs on their own: caption, size, names for a screen
// reader, Enter, and what the Texture and Property dialogs hand back.
#include "ui/dialogs/about_dlg.h"
#include "ui/dialogs/property_dlg.h"
#include "ui/dialogs/texture_dlg.h"
#include "ui/support/modal_answers.h"
#include "ui/support/widget_helper.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <vector>

namespace velura::ui {
namespace {

using test::Child;
using test::ModalAnswers;

// Builds a model whose objects carry only a name, enough for the dialogs to list. Count is set
// from the vector at the end, so the two agree, also for an empty list.
TOBJStates Objects(std::initializer_list<const char*> names)
{
    TOBJStates cs;
    for (const char* name : names) {
        cs.CS.emplace_back();
        cs.CS.back().name = name;
    }
    cs.Count = static_cast<std::int32_t>(cs.CS.size());
    return cs;
}

TEST(CommandDialogs, CaptionSizeAndEveryControlNamed)
{
    // Declared before the dialogs, which are its children but live on the stack: they are
    // destroyed first and so leave the owner before it would delete them.
    QWidget owner;
    TTextureDlg texture(&owner);
    TPropertyDlg property(&owner);
    TAboutDlg about({}, &owner);
    struct Case {
        QDialog* dialog;
        QString caption;
        QSize size;
        int controls; // buttons, boxes and lists
    };
    // The sums follow the kinds of control: seven layer buttons, OK and Cancel, and the list; then
    // four boxes and two buttons; then a single button.
    const std::vector<Case> cases{
        {&texture, "Texture Dialog", {316, 282}, 7 + 2 + 1},
        {&property, "Property", {208, 156}, 4 + 2},
        {&about, "Version Infomation", {395, 264}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        c.dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(c.dialog));
        EXPECT_EQ(c.dialog->windowTitle(), c.caption);
        EXPECT_EQ(c.dialog->accessibleName(), c.caption);
        EXPECT_EQ(c.dialog->size(), c.size);
        // Equal minimum and maximum mean that the user cannot resize the dialog.
        EXPECT_EQ(c.dialog->minimumSize(), c.dialog->maximumSize());
        int controls = 0;
        for (QWidget* widget : c.dialog->findChildren<QWidget*>()) {
            // inherits also accepts derived classes, so push buttons, spin boxes and list widgets
            // all match, while labels and frames are passed over.
            if (!widget->inherits("QAbstractButton") && !widget->inherits("QAbstractSpinBox")
                && !widget->inherits("QAbstractItemView"))
                continue;
            // Names starting with qt_ belong to parts that Qt builds inside its own widgets; they
            // are not controls of the dialog.
            if (widget->objectName().startsWith("qt_"))
                continue;
            ++controls;
            EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
        }
        EXPECT_EQ(controls, c.controls);
        c.dialog->hide();
    }
    // The version of the build as four numbers.
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(Child<QLabel>(about, "Label6").text()).hasMatch())
        << Child<QLabel>(about, "Label6").text().toStdString();
}

// Texture dialog: the layer preset shows only its rectangle; a button chooses a layer; OK
// (or Enter) hands back the selected line, -1 when none is; Cancel hands back nothing.
TEST(CommandDialogs, TextureDialogHandsBackLineAndLayer)
{
    QWidget owner;
    TTextureDlg dlg(&owner);
    const TOBJStates cs = Objects({"Hull", "Sail", "Mast"});
    // Writes one digit per layer, 1 where its rectangle is visible; layer 6 is the shadow, so
    // "0000001" means shadow alone. A child counts as visible only while its dialog is shown, so
    // this has to be called with the dialog open.
    const auto rings = [&dlg] {
        std::string shown;
        for (int tag = 0; tag < 7; ++tag)
            shown += Child<QWidget>(dlg, tag == 6 ? QString("BtShadowR") : QString("SideBtR%1").arg(tag)).isVisible()
                         ? '1'
                         : '0';
        return shown;
    };
    struct Case {
        const char* what;
        std::int32_t object, layer;
        // Acts on the open dialog and must end by closing it, because Execute is waiting for that.
        std::function<void(QDialog&)> work;
        bool ok;
        std::int32_t objectAfter, layerAfter;
        std::string presetRings;
    };
    // In the first case the rectangle belongs to the preset, 6, while the layer handed back is the
    // one clicked, 2. The last case chooses the shadow before cancelling, so a layer of 5
    // afterwards shows that the choice was dropped.
    const std::vector<Case> cases{
        {"shadow preset, side 2 chosen, OK", 1, 6,
         [](QDialog& d) {
             QTest::mouseClick(&Child<QPushButton>(d, "SideBtn2"), Qt::LeftButton);
             QTest::mouseClick(&Child<QPushButton>(d, "BtOK"), Qt::LeftButton);
         },
         true, 1, 2, "0000001"},
        {"another line, Enter", 0, 3,
         [](QDialog& d) {
             Child<QListWidget>(d, "ListBox1").setCurrentRow(2);
             QTest::keyClick(&d, Qt::Key_Return);
         },
         true, 2, 3, "0001000"},
        {"no line selected", 0, 0,
         [](QDialog& d) {
             Child<QListWidget>(d, "ListBox1").clearSelection();
             QTest::mouseClick(&Child<QPushButton>(d, "BtOK"), Qt::LeftButton);
         },
         true, -1, 0, "1000000"},
        {"cancelled", 2, 5,
         [](QDialog& d) {
             QTest::mouseClick(&Child<QPushButton>(d, "BtShadow"), Qt::LeftButton);
             QTest::mouseClick(&Child<QPushButton>(d, "BtCancel"), Qt::LeftButton);
         },
         false, 2, 5, "0000010"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string preset;
        // Neither a row nor the -1 for no row, so an answer that never ran cannot pass for a
        // result.
        int line = -2;
        ModalAnswers answers;
        // Set up before Execute, which does not return until the dialog has closed. The preset is
        // recorded before the case's work changes anything.
        answers.Then([&](QWidget& shown) {
            preset = rings();
            line = Child<QListWidget>(shown, "ListBox1").currentRow();
            c.work(static_cast<QDialog&>(shown));
        });
        // Both go in as the preset and come out as the choice, so each case needs its own copies.
        std::int32_t object = c.object, layer = c.layer;
        EXPECT_EQ(dlg.Execute(cs, object, layer), c.ok);
        EXPECT_EQ(preset, c.presetRings);
        EXPECT_EQ(line, c.object);
        EXPECT_EQ(object, c.objectAfter);
        EXPECT_EQ(layer, c.layerAfter);
        // The same dialog serves all four cases, so the list must be filled afresh each time;
        // appending would leave 12 lines after the last.
        EXPECT_EQ(Child<QListWidget>(dlg, "ListBox1").count(), 3);
    }
}

// Property dialog: the boxes show the first object's profile clamped into their ranges and
// take four decimals; typed text counts on OK; Cancel hands back nothing.
TEST(CommandDialogs, PropertyDialogShowsTheFirstProfileClamped)
{
    QWidget owner;
    TPropertyDlg dlg(&owner);
    TOBJStates cs = Objects({"A", "B"});
    // Three values lie outside their boxes' ranges and the fourth has too many decimals: 40 shows
    // as 32, 0.01 as 0.1, -3 as -1, and 0.123456 as 0.1235.
    cs.CS[0].UVProf = {40, 0.01, -3, 0.123456};
    // Differs from the first profile in every value, so reading the wrong object would show.
    cs.CS[1].UVProf = {2, 2, 0, 0};
    std::vector<double> shown;
    ModalAnswers answers;
    answers.Then([&shown](QWidget& d) {
        for (const char* name : {"SpinBox1", "SpinBox2", "SpinBox3", "SpinBox4"})
            shown.push_back(Child<QDoubleSpinBox>(d, name).value());
        auto& box = Child<QDoubleSpinBox>(d, "SpinBox1");
        box.setFocus();
        // Selecting the text first makes the typed 1.5 replace the 32 instead of being added to
        // it.
        box.selectAll();
        QTest::keyClicks(&box, "1.5");
        QTest::keyClick(&box, Qt::Key_Return);
    });
    // Answers the second Execute, the one expected to hand back nothing.
    answers.Then([](QWidget& d) { QTest::mouseClick(&Child<QPushButton>(d, "BtCancel"), Qt::LeftButton); });
    const std::optional<TUVProf> chosen = dlg.Execute(cs);
    EXPECT_EQ(shown, (std::vector<double>{32, 0.1, -1, 0.1235}));
    ASSERT_TRUE(chosen);
    // The untouched boxes hand back what they showed, not the model's own values: 0.1235 instead
    // of 0.123456.
    EXPECT_EQ(*chosen, (TUVProf{1.5, 0.1, -1, 0.1235}));
    EXPECT_FALSE(dlg.Execute(cs));
    EXPECT_FALSE(dlg.Execute(TOBJStates{})); // no objects: no dialog
    // Both answers were used, one by each Execute that had objects to show.
    EXPECT_EQ(answers.Left(), 0u);
}

} // namespace
} // namespace velura::ui
