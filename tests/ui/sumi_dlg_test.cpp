// The Aging Metal dialog: its caption, size, boxes with their labels, ranges and steps;
// Default, OK (also Enter) and Cancel, and what reaches the settings.
#include "app/settings.h"
#include "ui/dialogs/sumi_dlg.h"
#include "ui/support/widget_helper.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace velura::ui {
namespace {

using namespace velura::ui::test;

// Runs Execute with settings while user() works the shown dialog.
bool ExecuteWith(TSumiDlg& dlg, Settings& settings, std::function<void()> user)
{
    // Queued before Execute, which does not return until the dialog closes; the timer fires in the
    // event loop that runs meanwhile. The function is copied into the lambda, the dialog is held
    // by reference.
    QTimer::singleShot(0, &dlg, [&dlg, user] {
        EXPECT_TRUE(dlg.isVisible());
        user();
        if (dlg.isVisible())
            dlg.reject(); // a user() that did not close it must not hang the test
    });
    return dlg.Execute(settings);
}

// The six values differ from one another and from what Default sets, so a box tied to the wrong
// setting or a default that slipped through shows up.
Settings Stored()
{
    Settings s;
    s.SumiLine = 3;
    s.SumiArea = 0.25f;
    s.SumiStrength = 0.9f;
    s.SumiEdge = 0.3f;
    s.SumiWhite = 0.6f;
    s.SumiBlack = 0.1f;
    return s;
}

// Exact comparison works because a box's double, once narrowed to float, gives the same float as
// the literal: 0.45 becomes 0.45f.
void ExpectSumi(const Settings& s, float line, float area, float strength, float edge, float white, float black)
{
    EXPECT_EQ(s.SumiLine, line);
    EXPECT_EQ(s.SumiArea, area);
    EXPECT_EQ(s.SumiStrength, strength);
    EXPECT_EQ(s.SumiEdge, edge);
    EXPECT_EQ(s.SumiWhite, white);
    EXPECT_EQ(s.SumiBlack, black);
}

TEST(SumiDlg, CaptionSizeAndBoxes)
{
    TSumiDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "Aging Metal");
    EXPECT_EQ(dlg.size(), QSize(642, 120));
    const struct {
        const char* name;
        const char* label;
        double min, max, step;
    } boxes[] = {{"SpinBox1", "Line Thickness", 1, 10, 1},     {"SpinBox2", "Shadow Area", 0, 1, 0.05},
                 {"SpinBox3", "Shadow Strength", 0, 1, 0.05},  {"SpinBox4", "Edge Threshold", 0, 1, 0.05},
                 {"SpinBox5", "White Scale", 0, 1, 0.05},      {"SpinBox6", "Black Scale", 0, 1, 0.05}};
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.name);
        auto& box = Child<QDoubleSpinBox>(dlg, b.name);
        EXPECT_EQ(box.accessibleName(), b.label);
        EXPECT_EQ(box.minimum(), b.min);
        EXPECT_EQ(box.maximum(), b.max);
        EXPECT_EQ(box.singleStep(), b.step);
        bool labelled = false;
        // One label is enough, but it must have the box as its buddy and match the text once the &
        // of its shortcut letter is removed.
        for (QLabel* label : dlg.findChildren<QLabel*>())
            labelled = labelled || (label->buddy() == &box && label->text().remove('&') == b.label);
        EXPECT_TRUE(labelled);
    }
    EXPECT_EQ(Child<QDoubleSpinBox>(dlg, "SpinBox1").decimals(), 0) << "whole numbers";
    for (const char* button : {"BtOK", "BtCancel", "BtnDef"})
        EXPECT_FALSE(Child<QPushButton>(dlg, button).accessibleName().isEmpty());
    EXPECT_EQ(Child<QPushButton>(dlg, "BtnDef").text(), "Default");
}

TEST(SumiDlg, DefaultThenCancelKeepsAndDefaultThenOKStoresTheDefaults)
{
    TSumiDlg dlg;
    Settings s = Stored();
    EXPECT_FALSE(ExecuteWith(dlg, s, [&] {
        EXPECT_EQ(Child<QDoubleSpinBox>(dlg, "SpinBox1").value(), 3) << "the boxes show the settings";
        // 0.3f widened to double is about 0.30000001, so this match depends on the box rounding to
        // its decimals.
        EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(dlg, "SpinBox4").value(), 0.3);
        QTest::mouseClick(&Child<QPushButton>(dlg, "BtnDef"), Qt::LeftButton);
        EXPECT_TRUE(dlg.isVisible()) << "Default does not close";
        QTest::mouseClick(&Child<QPushButton>(dlg, "BtCancel"), Qt::LeftButton);
    }));
    // The defaults were in the boxes when Cancel was clicked, yet none of them reached the
    // settings.
    ExpectSumi(s, 3, 0.25f, 0.9f, 0.3f, 0.6f, 0.1f);

    // Reuses the same dialog, so a second Execute has to work after a cancelled one.
    EXPECT_TRUE(ExecuteWith(dlg, s, [&] {
        QTest::mouseClick(&Child<QPushButton>(dlg, "BtnDef"), Qt::LeftButton);
        QTest::mouseClick(&Child<QPushButton>(dlg, "BtOK"), Qt::LeftButton);
    }));
    ExpectSumi(s, 1, 0.5f, 0.5f, 0.75f, 1.0f, 0.8f);
}

TEST(SumiDlg, EnterIsOKWithWhatWasTypedAndValuesAreClamped)
{
    TSumiDlg dlg;
    Settings s = Stored();
    EXPECT_TRUE(ExecuteWith(dlg, s, [&] {
        auto& edge = Child<QDoubleSpinBox>(dlg, "SpinBox4");
        TypeText(edge, "0.45");
        // Return is pressed inside the box, so the typed text must be taken over before the dialog
        // accepts.
        QTest::keyClick(&edge, Qt::Key_Return);
    }));
    EXPECT_EQ(s.SumiEdge, 0.45f);
    EXPECT_EQ(s.SumiLine, 3.0f);

    Settings wild = Stored();
    // 25 lies above the box's maximum of 10 and -1 below the minimum of 0. No box is touched
    // before OK, so the clamped values come from loading the settings into the boxes and storing
    // them again.
    wild.SumiLine = 25;
    wild.SumiArea = -1;
    EXPECT_TRUE(ExecuteWith(dlg, wild, [&] { QTest::mouseClick(&Child<QPushButton>(dlg, "BtOK"), Qt::LeftButton); }));
    EXPECT_EQ(wild.SumiLine, 10.0f);
    EXPECT_EQ(wild.SumiArea, 0.0f);
}

} // namespace
} // namespace velura::ui
