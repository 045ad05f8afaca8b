// The main window on real widgets: start state, side selection, the controls bound to the
// settings, what reaches Setup.ini at the end, typed but uncommitted values, the status bar.
#include "app/settings.h"
#include "ui/main_frm.h"
#include "ui/support/widget_helper.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <array>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace velura::ui {
namespace {

using test::Child;
using test::Click;
using test::EditOf;
using test::RunEventLoop;

// Drives a real TMainFrm through widgets found by object name and checks the widgets,
// ws().Settings and Setup.ini against each other. The data folder comes first: SetUp points
// XDG_DATA_HOME at a temporary directory, a test may then write Setup.ini, and only after that is
// the window constructed, because its constructor already applies the stored settings. Input goes
// in as clicks, keys or setValue, and the file is read back after the window was closed or
// destroyed. Work left to the idle pass shows only after RunEventLoop. The drop test at the end
// uses no fixture and sets up its own data folder.
class MainFrmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        qputenv("XDG_DATA_HOME", home_.path().toLocal8Bit());
    }

    // The last two path parts must match the folder the program uses below the data home.
    // Otherwise the window would not see what WriteSetupIni wrote.
    std::filesystem::path Folder() const
    {
        return std::filesystem::path(home_.path().toStdString()) / "ORBEL PROJECT" / "velura";
    }

    // The folder is created first because QFile does not create missing directories. The file is
    // closed when the local QFile goes out of scope, so a window started afterwards reads the
    // whole text. A failed ASSERT leaves only this helper; the calling test goes on.
    void WriteSetupIni(const std::string& text) const
    {
        std::filesystem::create_directories(Folder());
        QFile file(QString::fromStdString((Folder() / "Setup.ini").string()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }

    // Reads through the program's own LoadSettings, so a test compares values and not the file's
    // layout. EXPECT is used because a gtest ASSERT cannot stand in a function that returns a
    // value.
    Settings ReadSetupIni() const
    {
        EXPECT_TRUE(std::filesystem::exists(Folder() / "Setup.ini"));
        Settings settings;
        LoadSettings(settings, Folder());
        return settings;
    }

    // The window as the program makes it: constructed under this test's data folder, shown.
    static std::unique_ptr<TMainFrm> Start()
    {
        auto frm = std::make_unique<TMainFrm>();
        frm->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
        return frm;
    }

    // Looks at the widget's own hidden flag. isVisible() would also turn false when a parent is
    // hidden or the window is not shown yet.
    static bool Shown(const QWidget& widget) { return !widget.isHidden(); }

    // Which highlight rings are shown, as a string of 0/1 for tags 0..6.
    static std::string Rings(const TMainFrm& frm)
    {
        std::string rings;
        // The position in the string is the tag: side 4 gives "0000100". Tag 6, the shadow layer,
        // has a ring with a name of its own, so it cannot be built from the number.
        for (int tag = 0; tag < 7; ++tag) {
            const QString name = tag == 6 ? QStringLiteral("BtShadowR") : QStringLiteral("SideBtR%1").arg(tag);
            rings += Shown(Child<QFrame>(frm, name)) ? '1' : '0';
        }
        return rings;
    }

    // A fresh directory for each test, as gtest makes a new fixture object every time. Windows are
    // locals of the test body and go before this member, so settings saved on destruction still
    // find their folder.
    QTemporaryDir home_;
};

TEST_F(MainFrmTest, StartsWithoutSettingsFileInItsDefaultState)
{
    auto frm = Start();
    EXPECT_EQ(frm->windowTitle(), "VELURA");
    EXPECT_EQ(frm->objectName(), "MainFrm");
    EXPECT_EQ(frm->size(), QSize(1024, 590));
    EXPECT_EQ(frm->minimumWidth(), 1024);
    EXPECT_EQ(Child<QWidget>(*frm, "Viewport3D1").width(), 307); // 30% of the client width

    const std::array<QString, 4> status{"Model: ", "Texture: ", "Source: ", "Size:512x512"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Child<QLabel>(*frm, QStringLiteral("StatusLabel%1").arg(i)).text(), status[static_cast<std::size_t>(i)]);
    // Side 0 is the selected one at the start, and the shadow layer is not.
    EXPECT_EQ(Rings(*frm), "1000000");
    EXPECT_TRUE(Shown(Child<QGroupBox>(*frm, "GbBakeType")));
    EXPECT_FALSE(Shown(Child<QGroupBox>(*frm, "GbShadeValue")));
    EXPECT_EQ(Child<QPushButton>(*frm, "BtBake").text(), "Bake");
    EXPECT_TRUE(Child<QPushButton>(*frm, "BtBake").isEnabled());
    // "Visible" follows the selected layer, which no texture shows yet.
    EXPECT_TRUE(Child<QCheckBox>(*frm, "CbLayerVisible").isEnabled());
    EXPECT_FALSE(Child<QCheckBox>(*frm, "CbLayerVisible").isChecked());

    // The controls show the defaults, and binding them changed no setting.
    EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(*frm, "SbKa").value(), 0.9);
    EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(*frm, "SbKd").value(), 0.3);
    EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(*frm, "SbKs").value(), 0.1);
    EXPECT_EQ(Child<QComboBox>(*frm, "CbShading").currentText(), "Phong");
    EXPECT_EQ(Child<QComboBox>(*frm, "CbLighting").currentText(), "Phong-Blinn");
    EXPECT_EQ(Child<QSpinBox>(*frm, "SbShadow").value(), 100);
    EXPECT_EQ(Child<QSpinBox>(*frm, "SbAORd").value(), 25);
    EXPECT_TRUE(Child<QRadioButton>(*frm, "RbBakeType0").isChecked());
    EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(*frm, "SbXSize").value(), 2);
    EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(*frm, "SbYOffset").value(), -1);
    EXPECT_EQ(Child<QScrollBar>(*frm, "ScrollBarW1").value(), 50);
    EXPECT_EQ(Child<QScrollBar>(*frm, "ScrollBarH1").singleStep(), 10);
    // Comparing the whole struct finds any field that a control changed by rounding or clamping
    // while it was being bound, including fields without a check of their own above.
    Settings expected;
    ValidateSettings(expected);
    EXPECT_EQ(frm->ws().Settings, expected);

    // The idle pass runs once the queue is empty and builds what the start asked for.
    RunEventLoop(50);
    EXPECT_FALSE(frm->ws().isUpdateModel);
    EXPECT_EQ(frm->focusWidget(), &Child<QWidget>(*frm, "Image1"));
}

TEST_F(MainFrmTest, ControlsTakeStoredSettingsWithoutWritingBack)
{
    // The values are picked so that a control writing back would show: 0.255 has more decimals
    // than its box displays, and -30 appears in its box with the other sign.
    WriteSetupIni("[Setup]\nRotateY=-30\nSoDir=4\nisLensLight=1\n"
                  "[Shading]\nKa=0.255\nKp=20\nShadingType=3\nLightingType=0\n"
                  "[Bake]\nType=1\n[AmbientOcclusions]\nWidth=40\n");
    auto frm = Start();
    const Settings& s = frm->ws().Settings;
    // The Y box shows the stored angle with its sign reversed: -30 in the file is 30 on the
    // screen.
    EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(*frm, "SbRotY").value(), 30);
    EXPECT_DOUBLE_EQ(s.RotateY, -30);
    // The box rounds 0.255 to 0.26 for display. The setting has to stay 0.255; a write back during
    // binding would turn it into 0.26.
    EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(*frm, "SbKa").value(), 0.26);
    EXPECT_DOUBLE_EQ(s.Ka, 0.255);
    EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(*frm, "SbKp").value(), 20); // the exponent's whole range
    EXPECT_DOUBLE_EQ(s.Kp, 20);
    EXPECT_EQ(Child<QComboBox>(*frm, "CbShading").currentIndex(), 3);
    EXPECT_EQ(s.ShadingType, 3);
    EXPECT_EQ(Child<QComboBox>(*frm, "CbLighting").currentIndex(), 0);
    EXPECT_EQ(s.LightingType, 0);
    EXPECT_TRUE(Child<QRadioButton>(*frm, "RbBakeType1").isChecked());
    EXPECT_TRUE(Child<QCheckBox>(*frm, "CbLensLight").isChecked());
    EXPECT_EQ(Child<QSpinBox>(*frm, "SbAORd").value(), 40);
    EXPECT_EQ(Rings(*frm), "0000100");
}

TEST_F(MainFrmTest, SideButtonsSelectSideOrShadowLayer)
{
    auto frm = Start();
    struct Step {
        const char* button;
        int soDir;
        const char* rings;
        bool shadeGroup;
    };
    // All steps run on one window, so each starts where the previous one ended and their order
    // matters. The second BtShadow expects side 5 only because SideBtn5 was clicked just before
    // it.
    const std::array<Step, 5> steps{{
        {"BtShadow", 0, "0000001", true}, // the shadow layer keeps the side
        {"SideBtn3", 3, "0001000", false},
        {"SideBtn5", 5, "0000010", false},
        {"BtShadow", 5, "0000001", true},
        {"SideBtn2", 2, "0010000", false},
    }};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.button);
        QTest::mouseClick(&Child<QPushButton>(*frm, step.button), Qt::LeftButton);
        EXPECT_EQ(frm->ws().Settings.SoDir, step.soDir);
        EXPECT_EQ(Rings(*frm), step.rings);
        // Exactly one of the two groups is shown at a time: the shade values on the shadow layer,
        // the bake type on a side.
        EXPECT_EQ(Shown(Child<QGroupBox>(*frm, "GbShadeValue")), step.shadeGroup);
        EXPECT_EQ(Shown(Child<QGroupBox>(*frm, "GbBakeType")), !step.shadeGroup);
        EXPECT_EQ(Child<QPushButton>(*frm, "BtBake").text(), step.shadeGroup ? "Bake Shadow" : "Bake");
    }
}

TEST_F(MainFrmTest, EditedControlsReachSetupIniAtExit)
{
    auto frm = Start();
    // Selecting the shadow layer shows GbShadeValue before the keyboard step below. Qt gives the
    // focus only to a widget that is on the screen.
    QTest::mouseClick(&Child<QPushButton>(*frm, "BtShadow"), Qt::LeftButton);
    auto& kd = Child<QDoubleSpinBox>(*frm, "SbKd");
    kd.setFocus();
    // From the default 0.3 this makes 0.31, the value expected in the file further down.
    QTest::keyClick(&kd, Qt::Key_Up); // a step of 0.01 from the keyboard
    Child<QDoubleSpinBox>(*frm, "SbKa").setValue(0.5);
    Child<QDoubleSpinBox>(*frm, "SbKp").setValue(0.7);
    Child<QComboBox>(*frm, "CbShading").setCurrentIndex(3);
    Child<QComboBox>(*frm, "CbLighting").setCurrentIndex(2);
    Child<QSpinBox>(*frm, "SbShadow").setValue(40);
    Child<QSpinBox>(*frm, "SbAORt").setValue(30);
    Child<QSpinBox>(*frm, "SbAORd").setValue(61);
    Child<QSpinBox>(*frm, "SbAONm").setValue(7);
    Child<QCheckBox>(*frm, "CbLensLight").setChecked(true);
    Child<QDoubleSpinBox>(*frm, "SbRotX").setValue(10);
    // Entered as 30 and expected in the file as -30, while the 10 in the X box is stored with its
    // sign unchanged.
    Child<QDoubleSpinBox>(*frm, "SbRotY").setValue(30);
    // Leaves the shadow layer, which shows GbBakeType again before a bake type is chosen, and
    // makes 3 the side that is saved.
    QTest::mouseClick(&Child<QPushButton>(*frm, "SideBtn3"), Qt::LeftButton);
    Click(Child<QRadioButton>(*frm, "RbBakeType1"));
    EXPECT_EQ(frm->ws().Settings.BakeType, 1);

    // The action closes the window, and the reset below destroys it. Reading the file only after
    // both means no later save can still change it.
    Child<QAction>(*frm, "AcFileExit").trigger();
    EXPECT_FALSE(frm->isVisible());
    frm.reset();

    const Settings s = ReadSetupIni();
    EXPECT_DOUBLE_EQ(s.Ka, 0.5);
    EXPECT_DOUBLE_EQ(s.Kd, 0.31);
    EXPECT_DOUBLE_EQ(s.Kp, 0.7);
    EXPECT_EQ(s.ShadingType, 3);
    EXPECT_EQ(s.LightingType, 2);
    EXPECT_EQ(s.SelfShadow, 40);
    EXPECT_EQ(s.AOValue, 30);
    EXPECT_EQ(s.AOWidth, 61);
    EXPECT_EQ(s.AOParticle, 7);
    EXPECT_EQ(s.BakeType, 1);
    EXPECT_TRUE(s.isLensLight);
    EXPECT_DOUBLE_EQ(s.RotateX, 10);
    EXPECT_DOUBLE_EQ(s.RotateY, -30);
    EXPECT_EQ(s.SoDir, 3);
    EXPECT_FALSE(s.MaximizedWindow);
}

TEST_F(MainFrmTest, ReadShadeBoxesTakesUncommittedText)
{
    auto frm = Start();
    QTest::mouseClick(&Child<QPushButton>(*frm, "BtShadow"), Qt::LeftButton);
    auto& ka = Child<QDoubleSpinBox>(*frm, "SbKa");
    // Selecting everything first makes the typed text replace the old number instead of being
    // added to it.
    EditOf(ka).selectAll();
    QTest::keyClicks(&ka, "0.5");
    EXPECT_DOUBLE_EQ(frm->ws().Settings.Ka, 0.9); // typed, not yet committed

    struct Case {
        const char* box;
        const char* text;
        double value; // of the box and of its setting
        // A lambda without captures converts to this plain function pointer. Whole-number settings
        // are widened to double, so one table serves both kinds of box.
        double (*setting)(const Settings&);
    };
    // Text that is no number counts as 0, and the box's range is applied after that. So "abc" ends
    // as 0 in SbShadow but as 1 in SbAORd, and the empty text in SbAONm becomes 1 as well.
    const std::array<Case, 7> cases{{
        {"SbKd", "0,25", 0.25, [](const Settings& s) { return s.Kd; }}, // a decimal comma is a point
        {"SbKs", "abc", 0, [](const Settings& s) { return s.Ks; }},
        {"SbKp", "70", 50, [](const Settings& s) { return s.Kp; }}, // clamped by the box
        {"SbShadow", "abc", 0, [](const Settings& s) { return double(s.SelfShadow); }},
        {"SbAORt", " 55 ", 55, [](const Settings& s) { return double(s.AOValue); }},
        {"SbAORd", "abc", 1, [](const Settings& s) { return double(s.AOWidth); }},
        {"SbAONm", "", 1, [](const Settings& s) { return double(s.AOParticle); }},
    }};
    // setText on the inner line edit puts in text that the box's validator would turn away if it
    // were typed. All boxes are filled before the one call below, which has to read every one of
    // them.
    for (const Case& c : cases)
        EditOf(Child<QAbstractSpinBox>(*frm, c.box)).setText(QString::fromLatin1(c.text));
    frm->ReadShadeBoxes();

    const Settings& s = frm->ws().Settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        EXPECT_DOUBLE_EQ(c.setting(s), c.value);
        const auto& box = Child<QAbstractSpinBox>(*frm, c.box);
        // QAbstractSpinBox has no value(), so the class name decides the cast. Every box in the
        // table that is not a QDoubleSpinBox must therefore be a QSpinBox.
        const double shown = box.inherits("QDoubleSpinBox") ? static_cast<const QDoubleSpinBox&>(box).value()
                                                            : static_cast<const QSpinBox&>(box).value();
        EXPECT_DOUBLE_EQ(shown, c.value);
    }
    // SbKa is not in the table: its 0.5 was typed at the start and left uncommitted until
    // ReadShadeBoxes took it.
    EXPECT_DOUBLE_EQ(s.Ka, 0.5);
    // The display is put right too: "abc" has been replaced by the value that was taken.
    EXPECT_EQ(Child<QSpinBox>(*frm, "SbAORd").text(), "1");

    // Releasing Enter in a shade box reads them all.
    auto& ks = Child<QDoubleSpinBox>(*frm, "SbKs");
    test::TypeText(ks, "0.4");
    test::ReleaseEnter(ks);
    EXPECT_DOUBLE_EQ(s.Ks, 0.4);
}

TEST_F(MainFrmTest, EnterInRotationBoxTurnsTheModel)
{
    auto frm = Start();
    auto& roty = Child<QDoubleSpinBox>(*frm, "SbRotY");
    struct Case {
        const char* text;
        double box, rotateY;
    };
    // "400" is clamped to 180 by the box and stored as -180. "-12,5" reads as -12.5, its comma
    // taken as a decimal point, and is stored as 12.5.
    const std::array<Case, 4> cases{{{"30", 30, -30}, {"400", 180, -180}, {"abc", 0, 0}, {"-12,5", -12.5, 12.5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared in every round, so the flag seen below was set by this Enter and not by an
        // earlier case.
        frm->ws().isUpdateModel = false;
        EditOf(roty).setText(QString::fromLatin1(c.text));
        QTest::keyRelease(&roty, Qt::Key_Enter);
        EXPECT_DOUBLE_EQ(roty.value(), c.box);
        EXPECT_DOUBLE_EQ(frm->ws().Settings.RotateY, c.rotateY);
        EXPECT_TRUE(frm->ws().isUpdateModel);
    }
}

TEST_F(MainFrmTest, MaximizedStateSurvivesARestart)
{
    auto frm = Start();
    frm->showMaximized();
    // Lets the window system's state change arrive before the state is checked and saved.
    QTest::qWait(20);
    ASSERT_TRUE(frm->windowState().testFlag(Qt::WindowMaximized));
    frm->close();
    EXPECT_TRUE(ReadSetupIni().MaximizedWindow);
    // The settings are written once: destroying the closed window leaves the file alone.
    WriteSetupIni("[Setup]\nMaximized Window=1\n");
    frm.reset();
    QFile file(QString::fromStdString((Folder() / "Setup.ini").string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds a short text put there after close(). A second save from the destructor would
    // replace it, so it is compared byte for byte.
    EXPECT_EQ(file.readAll(), "[Setup]\nMaximized Window=1\n");

    auto next = std::make_unique<TMainFrm>();
    // Checked before show(): the constructor has already applied the stored state.
    EXPECT_TRUE(next->windowState().testFlag(Qt::WindowMaximized));
    next->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(next.get()));
    EXPECT_TRUE(next->isMaximized());
    next->showNormal();
    QTest::qWait(20);
    // This window is destroyed without close(), so here the destructor has to do the saving. The
    // first half of the test covers the other way, by close().
    next.reset();
    EXPECT_FALSE(ReadSetupIni().MaximizedWindow);
}

TEST_F(MainFrmTest, LongModelNameIsFittedToItsLabel)
{
    auto frm = Start();
    const auto& label = Child<QLabel>(*frm, "StatusLabel0");
    std::string name;
    // 40 times 13 letters, far more than the label can hold. The two-byte UTF-8 letters ö and ß
    // make a cut in the middle of a character possible, which would show up as the replacement
    // character checked below.
    for (int i = 0; i < 40; ++i)
        name += "Größenmodell-";
    frm->ws().ScName = name;
    frm->ws().UpdateStatusBar();
    const QString text = label.text();
    EXPECT_TRUE(text.startsWith("Model: Größen"));
    EXPECT_TRUE(text.endsWith("..."));
    EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));
    EXPECT_LE(QFontMetrics(label.font()).horizontalAdvance(text), label.contentsRect().width());
    // The cut must not be too generous either: with four more wide letters the text would no
    // longer fit, so less than that much room is left unused.
    EXPECT_GT(QFontMetrics(label.font()).horizontalAdvance(text + "MMMM"), label.contentsRect().width());
}

TEST_F(MainFrmTest, KeysAreIgnoredUntilTheFirstShow)
{
    // Constructed directly and not through Start(), which would already show it.
    TMainFrm frm;
    auto& ka = Child<QDoubleSpinBox>(frm, "SbKa");
    auto& shading = Child<QComboBox>(frm, "CbShading");
    QTest::keyClick(&ka, Qt::Key_Up);
    QTest::keyClick(&shading, Qt::Key_Down);
    EXPECT_DOUBLE_EQ(ka.value(), 0.9);
    EXPECT_DOUBLE_EQ(frm.ws().Settings.Ka, 0.9);
    // 2 is the default index, "Phong". The same key after the show moves it to 3.
    EXPECT_EQ(frm.ws().Settings.ShadingType, 2);

    frm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm));
    QTest::mouseClick(&Child<QPushButton>(frm, "BtShadow"), Qt::LeftButton);
    QTest::keyClick(&ka, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(ka.value(), 0.91);
    EXPECT_DOUBLE_EQ(frm.ws().Settings.Ka, 0.91);
    QTest::keyClick(&shading, Qt::Key_Down);
    EXPECT_EQ(frm.ws().Settings.ShadingType, 3);
}

// The idle pass asks the action table what may run, whatever changed the state.
TEST_F(MainFrmTest, TheIdlePassUpdatesWhatMayRun)
{
    auto frm = Start();
    auto& bake = Child<QAction>(*frm, "AcTextureBake");
    auto& open = Child<QAction>(*frm, "AcSourceOpen");
    auto& button = Child<QPushButton>(*frm, "BtBake");
    // The shadow layer comes first because the actions start out enabled: the first round shows
    // them being switched off, the second being switched on again.
    for (const bool shadowLayer : {true, false}) {
        SCOPED_TRACE(shadowLayer);
        // The field is set directly, without SelectSide, so nothing but the idle pass can bring
        // the actions up to date.
        frm->ws().isShadowLayer = shadowLayer;
        RunEventLoop(30);
        EXPECT_EQ(bake.isEnabled(), !shadowLayer);
        EXPECT_EQ(open.isEnabled(), !shadowLayer);
        EXPECT_TRUE(button.isEnabled()); // Bake on a side, Bake Shadow on the shadow layer
    }
}

// A screen reader names every control: buttons, boxes, bars, the two views.
TEST_F(MainFrmTest, EveryControlHasAnAccessibleName)
{
    auto frm = Start();
    int controls = 0;
    for (QWidget* widget : frm->findChildren<QWidget*>()) {
        // inherits() goes by class name and also matches derived classes, so the program's own
        // button or box types are covered.
        const bool control = widget->inherits("QAbstractButton") || widget->inherits("QAbstractSpinBox") ||
                             widget->inherits("QComboBox") || widget->inherits("QAbstractSlider") ||
                             widget->inherits("QProgressBar") || widget->objectName() == "Image1" ||
                             widget->objectName() == "Viewport3D1" || widget->objectName().startsWith("StatusLabel");
        // Parts of Qt's own widgets (a combo box's popup, a menu bar's buttons) are Qt's to name.
        if (!control || widget->window() != frm.get() || widget->objectName().startsWith("qt_"))
            continue;
        ++controls;
        EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->metaObject()->className() << " "
                                                         << widget->objectName().toStdString();
    }
    // A lower bound, so that the test cannot pass because the filter above matched nothing.
    EXPECT_GE(controls, 35);
}

} // namespace
} // namespace velura::ui

namespace velura::ui {
namespace {

// A drop of one existing image on the side view loads it for the current side; a drop of
// two files does nothing; "Open ..." of the Source menu is off while the shadow layer is
// selected.
TEST(MainFrmSourceDrop, OneFileBecomesTheSource)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    QImage picture(30, 20, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const QString file = home.path() + "/photo.png";
    ASSERT_TRUE(picture.save(file));

    TMainFrm frm;
    frm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm));
    QWidget* image1 = frm.findChild<QWidget*>("Image1");
    ASSERT_NE(image1, nullptr);
    const auto drop = [&](const QList<QUrl>& urls) {
        // The events keep only a pointer to the mime data, so it has to outlive both of them.
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(image1, &enter);
        // The side view accepts the drag even with two files. It is the drop that does nothing
        // then.
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(image1, &event);
    };

    // Side 3 is selected first because a drop goes to the current side; the image is looked for in
    // SoBmp[3] below.
    frm.ws().SelectSide(3);
    // The same readable file twice, so only the number of files can be the reason that nothing is
    // loaded.
    drop({QUrl::fromLocalFile(file), QUrl::fromLocalFile(file)});
    EXPECT_EQ(frm.ws().SrName, "");
    drop({QUrl::fromLocalFile(file)});
    EXPECT_EQ(frm.ws().SrName, "photo.png");
    EXPECT_EQ(frm.ws().SoBmp[3].Width(), 30);
    EXPECT_TRUE(frm.findChild<QLabel*>("StatusLabel2")->text().contains("photo.png"));

    QAction* open = frm.findChild<QAction*>("AcSourceOpen");
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->isEnabled());
    // 6 selects the shadow layer. The action is off at once here, with no event loop run in
    // between.
    frm.ws().SelectSide(6);
    EXPECT_FALSE(open->isEnabled());
    frm.close();
}

} // namespace
} // namespace velura::ui
