// The shadow bake from the window: Bake Shadow and Ctrl+D only on the shadow layer, the
// button running it there with the shade values as typed; "Sumi" asking for its settings
// first and baking nothing when they are cancelled.
#include "app/support/fake_views.h"
#include "bake/shadow_bake.h"
#include "ui/dialogs/draw_dlg.h"
#include "ui/main_frm.h"
#include "ui/support/widget_helper.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace velura::ui {
namespace {

using namespace velura::ui::test;

// Drives a real main window through its own widgets and compares what ends up in the shadow layer
// of object 0 with a bake run directly through RunShadowBake. SetUp puts the data folder into a
// temporary directory and writes Setup.ini there before a test body builds its window. PressCtrlD
// sends the shortcut, while Expected recomputes the layer from the workspace's settings as they
// are at that moment, so it has to be called after the window has taken over typed values. Object
// 0's TxName and IsCleared serve as the signs of whether a bake ran.
class ShadowBakeFromWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        qputenv("XDG_DATA_HOME", home_.path().toLocal8Bit());
        // Small depth maps keep the sanitized build quick.
        const QString folder = home_.path() + "/ORBEL PROJECT/velura";
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile ini(folder + "/Setup.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // Nothing closes the file by hand: the QFile destructor flushes and closes it when SetUp
        // returns, which is before a test body creates its TMainFrm.
        ini.write("[Setup]\r\nDepthMapWidth=512\r\n");
    }
    static void PressCtrlD(TMainFrm& frm)
    {
        frm.activateWindow();
        // Qt matches a window shortcut only while its window is active. Without the wait the key
        // could be lost, and the check that Ctrl+D does nothing on a side would pass for the wrong
        // reason. A failed ASSERT leaves just this helper; the calling test runs on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frm));
        QTest::keyClick(&frm, Qt::Key_D, Qt::ControlModifier);
    }
    // Layer 6 of object 0 as a bake with these settings and the start position's vectors
    // leaves it.
    static Bitmap Expected(const Workspace& ws)
    {
        // The bake gets a list of its own with one entry per object, built in object order, so
        // entry 0 of the result belongs to object 0.
        std::vector<TTxClass> textures;
        for (int i = 0; i < ws.CS.Count; ++i)
            textures.emplace_back(ws.Textures[static_cast<std::size_t>(i)]);
        TShadowBakeSettings s;
        s.Shade.K = {ws.Settings.Ka, ws.Settings.Kd, ws.Settings.Ks, ws.Settings.Kp};
        s.Shade.ShadingType = ws.Settings.ShadingType;
        s.Shade.LightingType = ws.Settings.LightingType;
        s.Shade.SelfShadow = ws.Settings.SelfShadow;
        s.Shade.AOValue = ws.Settings.AOValue;
        s.Shade.TxWidth = ws.Settings.TxWidth;
        s.dpWidth = ws.Settings.DepthMapWidth;
        TStageControl control({}, nullptr);
        // Both vectors are constants and not read from the window, so the result matches the
        // window's bake only while a test leaves the start position alone.
        RunShadowBake(ws.CS, {0, 5, 0}, {0, 5, 0}, textures, s, control);
        return textures[0].LayerCopy(ShadowLayer);
    }
    QTemporaryDir home_;
};

// The stages build on each other in one window: a side, then the shadow layer with Ctrl+D, then
// the button with a value still uncommitted.
TEST_F(ShadowBakeFromWindow, CtrlDAndTheButtonBakeTheShadowLayerWithTheTypedValues)
{
    TMainFrm frm;
    frm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm));
    Workspace& ws = frm.ws();
    auto& action = Child<QAction>(frm, "AcTextureBakeShadow");
    EXPECT_EQ(action.text(), "B&ake Shadow");
    EXPECT_EQ(action.shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));

    // On a side Ctrl+D does nothing.
    ws.TxName = "kept.png";
    EXPECT_FALSE(action.isEnabled());
    PressCtrlD(frm);
    // A finished bake leaves TxName empty, as the next press shows, so the surviving name tells
    // that no bake ran.
    EXPECT_EQ(ws.TxName, "kept.png");
    EXPECT_TRUE(ws.Textures[0].IsCleared(ShadowLayer));

    QTest::mouseClick(&Child<QPushButton>(frm, "BtShadow"), Qt::LeftButton);
    EXPECT_TRUE(action.isEnabled());
    PressCtrlD(frm);
    EXPECT_TRUE(ws.TxName.empty());
    EXPECT_TRUE(ws.Textures[0].Tx[ShadowLayer].isVisible);
    ASSERT_FALSE(ws.Textures[0].IsCleared(ShadowLayer));
    EXPECT_TRUE(ws.Textures[0].LayerCopy(ShadowLayer) == Expected(ws));

    // 0.5 typed into "Ambient:" and never committed, then the button.
    auto& ka = Child<QDoubleSpinBox>(frm, "SbKa");
    ka.setFocus();
    // Selecting the old text first makes the keystrokes replace it instead of adding to it.
    EditOf(ka).selectAll();
    QTest::keyClicks(&ka, "0.5");
    // Typing alone has not reached the settings: Ka is still 0.9, so the 0.5 found after the click
    // must have been read from the box because of the click.
    ASSERT_DOUBLE_EQ(ws.Settings.Ka, 0.9);
    const Bitmap before = ws.Textures[0].LayerCopy(ShadowLayer);
    QTest::mouseClick(&Child<QPushButton>(frm, "BtBake"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(ws.Settings.Ka, 0.5);
    const Bitmap after = ws.Textures[0].LayerCopy(ShadowLayer);
    // Expected goes through the same RunShadowBake, so equality alone would also hold if Ka had no
    // effect on the picture. The difference from the 0.9 bake rules that out.
    EXPECT_FALSE(after == before);
    EXPECT_TRUE(after == Expected(ws));
    frm.close();
}

TEST_F(ShadowBakeFromWindow, ShadeBoxesSpanTheirRangesAndEnterInAnyReadsThemAll)
{
    TMainFrm frm;
    frm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm));
    QTest::mouseClick(&Child<QPushButton>(frm, "BtShadow"), Qt::LeftButton);
    // The limits are doubles so that one table serves both kinds of box; the whole numbers of the
    // integer boxes convert exactly.
    struct Range {
        const char* box;
        double min, max, step;
    };
    const Range ranges[] = {{"SbKa", 0, 1, 0.01},      {"SbKd", 0, 1, 0.01},      {"SbKs", 0, 1, 0.01},
                            {"SbKp", 0, 50, 0.01},     {"SbShadow", 0, 100, 10}, {"SbAORt", 0, 100, 10},
                            {"SbAORd", 1, 100, 10},    {"SbAONm", 1, 100, 10}};
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.box);
        auto& box = Child<QAbstractSpinBox>(frm, r.box);
        EXPECT_TRUE(box.isVisible());
        if (auto* d = qobject_cast<QDoubleSpinBox*>(&box)) {
            EXPECT_DOUBLE_EQ(d->minimum(), r.min);
            EXPECT_DOUBLE_EQ(d->maximum(), r.max);
            EXPECT_DOUBLE_EQ(d->singleStep(), r.step);
            EXPECT_EQ(d->decimals(), 2);
        } else {
            // This cast is unchecked, so a box in the table that is not a QDoubleSpinBox has to be
            // a QSpinBox.
            auto& i = static_cast<QSpinBox&>(box);
            EXPECT_EQ(i.minimum(), r.min);
            EXPECT_EQ(i.maximum(), r.max);
            EXPECT_EQ(i.singleStep(), r.step);
        }
    }
    // Text typed into "AO Rate:" and "Sp. Exp:", then Enter released in "Specular:".
    const Settings& s = frm.ws().Settings;
    // Setting the text of the inner line edit does not commit it, as the ASSERT on AOValue
    // confirms. The 35 and the 12.5 therefore arrive through the Enter released in a third box.
    EditOf(Child<QSpinBox>(frm, "SbAORt")).setText("35");
    EditOf(Child<QDoubleSpinBox>(frm, "SbKp")).setText("12.5");
    ASSERT_EQ(s.AOValue, 0);
    ReleaseEnter(Child<QDoubleSpinBox>(frm, "SbKs"));
    EXPECT_EQ(s.AOValue, 35);
    EXPECT_DOUBLE_EQ(s.Kp, 12.5);
    frm.close();
}

TEST_F(ShadowBakeFromWindow, SumiAsksForItsSettingsAndBakesNothingOnCancel)
{
    testing::FakeMessages messages; // outlives the window, which may still speak as it closes
    TMainFrm frm;
    frm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm));
    Workspace& ws = frm.ws();
    ws.AttachMessageSink(&messages);
    QTest::mouseClick(&Child<QPushButton>(frm, "BtShadow"), Qt::LeftButton);
    // Index 3 is the shading type that makes the bake ask for its settings first.
    Child<QComboBox>(frm, "CbShading").setCurrentIndex(3);
    ASSERT_EQ(ws.Settings.ShadingType, 3);
    ws.TxName = "kept.png";
    // Has to be called before the click on BtBake, because that click does not return until the
    // dialog has closed. The zero timer then fires inside the dialog's event loop.
    auto answer = [&](const char* button, const char* line) {
        // The two strings are captured by value, since the lambda runs after answer has returned.
        QTimer::singleShot(0, &frm, [&frm, button, line] {
            auto& dlg = Child<QDialog>(frm, "SumiDlg");
            ASSERT_TRUE(dlg.isVisible());
            EXPECT_EQ(dlg.windowTitle(), "Aging Metal");
            EXPECT_FALSE(frm.findChild<QWidget*>("DrawDlg") && frm.findChild<QWidget*>("DrawDlg")->isVisible());
            Child<QDoubleSpinBox>(dlg, "SpinBox1").setValue(QString::fromLatin1(line).toDouble());
            QTest::mouseClick(&Child<QPushButton>(dlg, button), Qt::LeftButton);
        });
    };
    // The 4 differs from the stored 1, so a cancelled value that leaked into SumiLine would show.
    answer("BtCancel", "4");
    QTest::mouseClick(&Child<QPushButton>(frm, "BtBake"), Qt::LeftButton);
    EXPECT_TRUE(ws.Textures[0].IsCleared(ShadowLayer)) << "nothing baked";
    EXPECT_EQ(ws.TxName, "kept.png");
    EXPECT_EQ(ws.Settings.SumiLine, 1.0f);
    EXPECT_TRUE(messages.warnings.empty());

    answer("BtOK", "4");
    QTest::mouseClick(&Child<QPushButton>(frm, "BtBake"), Qt::LeftButton);
    EXPECT_EQ(ws.Settings.SumiLine, 4.0f);
    EXPECT_FALSE(ws.Textures[0].IsCleared(ShadowLayer)) << "the sphere's layer is baked (transparent)";
    EXPECT_TRUE(ws.TxName.empty());
    EXPECT_TRUE(messages.warnings.empty());
    EXPECT_TRUE(messages.errors.empty());
    frm.close();
}

} // namespace
} // namespace velura::ui
