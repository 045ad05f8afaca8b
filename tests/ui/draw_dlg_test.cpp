// The progress dialog "Drawing" on real widgets with workers of known length: it closes
// itself once its worker has stopped and has been freed, "Cancel" stops a long worker, the
// user cannot close it otherwise; and the window's Bake button and Ctrl+B running a bake.
#include "app/support/fake_views.h"
#include "ui/application.h"
#include "ui/dialogs/draw_dlg.h"
#include "ui/main_frm.h"
#include "ui/support/widget_helper.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <new>
#include <system_error>
#include <stdexcept>
#include <thread>

namespace velura::ui {
namespace {

using test::Child;

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What a worker did, readable after it is gone.
struct WorkerRecord {
    std::atomic<bool> cancelled{false};
    std::atomic<bool> freed{false};
    std::atomic<bool> freedWhileRunning{false};
};

// Runs for a given time in small steps, with progress, stopping early when asked.
class TimedWorker final : public TWorkerThread {
public:
    TimedWorker(milliseconds length, WorkerRecord& record) : TWorkerThread(100), length_(length), record_(record) {}
    ~TimedWorker() override
    {
        record_.freedWhileRunning = IsRunning();
        record_.freed = true;
    }

protected:
    void Execute() override
    {
        const auto start = Clock::now();
        for (auto now = start; now - start < length_; now = Clock::now()) {
            if (Terminated()) {
                record_.cancelled = true;
                return;
            }
            SetStatus(static_cast<float>(100.0 * (now - start) / length_));
            std::this_thread::sleep_for(milliseconds(5));
        }
    }

private:
    milliseconds length_;
    WorkerRecord& record_;
};

// Fails after a while, as a stage that runs out of memory.
class FailingWorker final : public TWorkerThread {
public:
    explicit FailingWorker(WorkerRecord& record) : TWorkerThread(100), record_(record) {}
    ~FailingWorker() override
    {
        StopAndJoin();
        record_.freed = true;
    }

protected:
    void Execute() override
    {
        SetStatus(40);
        std::this_thread::sleep_for(milliseconds(150));
        throw std::bad_alloc();
    }

private:
    WorkerRecord& record_;
};

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

TEST(DrawDlg, ClosesByItselfOnceTheWorkerHasStopped)
{
    TDrawDlg dlg;
    WorkerRecord record;
    bool shownModal = false;
    int progressMidway = -1;
    // Generous times, so that a loaded two-core machine still looks in while the worker runs.
    QTimer::singleShot(400, &dlg, [&] {
        shownModal = dlg.isVisible() && dlg.isModal();
        progressMidway = Child<QProgressBar>(dlg, "ProgressBar1").value();
    });
    const auto start = Clock::now();

    dlg.TextureBake(std::make_unique<TimedWorker>(milliseconds(1200), record));

    const long long elapsed = MsSince(start);
    EXPECT_GE(elapsed, 1200);
    EXPECT_LT(elapsed, 6000); // within a few timer ticks of the end
    EXPECT_TRUE(shownModal);
    EXPECT_GT(progressMidway, 0);
    EXPECT_LT(progressMidway, 100);
    EXPECT_FALSE(record.cancelled);
    EXPECT_TRUE(record.freed);
    EXPECT_FALSE(record.freedWhileRunning);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.HasWorker());
}

TEST(DrawDlg, CancelStopsALongWorker)
{
    TDrawDlg dlg;
    WorkerRecord record;
    QTimer::singleShot(200, &dlg, [&] { QTest::mouseClick(&Child<QPushButton>(dlg, "BtCancel"), Qt::LeftButton); });
    const auto start = Clock::now();

    dlg.TextureBake(std::make_unique<TimedWorker>(milliseconds(60000), record));

    EXPECT_LT(MsSince(start), 5000);
    EXPECT_TRUE(record.cancelled);
    EXPECT_TRUE(record.freed);
    EXPECT_FALSE(record.freedWhileRunning);
    EXPECT_FALSE(dlg.isVisible());
}

// A worker that fails closes the dialog as one that finishes, and its failure comes back to
// the caller; one that finishes or is cancelled hands back none.
TEST(DrawDlg, HandsBackTheFailureOfItsWorker)
{
    TDrawDlg dlg;
    WorkerRecord failed;
    const std::exception_ptr failure = dlg.TextureBake(std::make_unique<FailingWorker>(failed));
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), std::bad_alloc);
    EXPECT_TRUE(failed.freed);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.HasWorker());

    WorkerRecord finished, cancelled;
    EXPECT_FALSE(dlg.TextureBake(std::make_unique<TimedWorker>(milliseconds(50), finished)));
    QTimer::singleShot(150, &dlg, [&] { QTest::mouseClick(&Child<QPushButton>(dlg, "BtCancel"), Qt::LeftButton); });
    EXPECT_FALSE(dlg.TextureBake(std::make_unique<TimedWorker>(milliseconds(60000), cancelled)));
    EXPECT_TRUE(cancelled.cancelled);
}

// The window's edge: a failure escaping a handler becomes an error naming the command and
// the reason, the event counts as handled, and delivery goes on.
TEST(Application, AFailureEscapingAHandlerIsShownAndTheEventHandled)
{
    testing::FakeMessages messages;
    struct Case {
        std::function<bool()> deliver;
        std::string caption;
        bool result;
        const char* said; // in the error, or nullptr for none
    };
    const Case cases[] = {
        {[]() -> bool { throw std::bad_alloc(); }, "Bake", true, "\"Bake\" could not be done.\nout of memory"},
        {[]() -> bool { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); }, "",
         true, "The command could not be done.\nout of memory: no thread could be started"},
        {[]() -> bool { throw std::length_error("vector"); }, "Open ...", true, "\"Open ...\" could not be done."},
        {[] { return false; }, "Bake", false, nullptr},
    };
    for (const Case& c : cases) {
        messages.errors.clear();
        EXPECT_EQ(DeliverGuarded(c.deliver, c.caption, &messages), c.result);
        if (!c.said) {
            EXPECT_TRUE(messages.errors.empty());
            continue;
        }
        ASSERT_EQ(messages.errors.size(), 1u);
        EXPECT_NE(messages.errors[0].find(c.said), std::string::npos) << messages.errors[0];
    }
    // No sink yet (before the window): still handled, nothing thrown.
    EXPECT_TRUE(DeliverGuarded([]() -> bool { throw std::bad_alloc(); }, "", nullptr));

    QPushButton button(QStringLiteral("&Bake"));
    QAction action(QStringLiteral("Bake Shadow"));
    EXPECT_EQ(CommandCaption(&button), "Bake");
    EXPECT_EQ(CommandCaption(&action), "Bake Shadow");
    EXPECT_EQ(CommandCaption(nullptr), "");
}

TEST(DrawDlg, FormWithoutCloseBoxIgnoresEscapeAndCloseWhileRunning)
{
    TDrawDlg dlg;
    EXPECT_EQ(dlg.objectName(), "DrawDlg");
    EXPECT_EQ(dlg.windowTitle(), "Drawing");
    EXPECT_EQ(dlg.size(), QSize(265, 76));
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
    const Qt::WindowFlags flags = dlg.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(Child<QProgressBar>(dlg, "ProgressBar1").geometry(), QRect(12, 12, 241, 20));
    EXPECT_EQ(Child<QProgressBar>(dlg, "ProgressBar1").orientation(), Qt::Horizontal);
    const auto& cancel = Child<QPushButton>(dlg, "BtCancel");
    EXPECT_EQ(cancel.text(), "Cancel");
    EXPECT_EQ(cancel.geometry(), QRect(92, 44, 80, 22));
    EXPECT_EQ(Child<QTimer>(dlg, "Timer1").interval(), 100);

    WorkerRecord record;
    bool visibleAfterEscape = false, visibleAfterClose = false;
    QTimer::singleShot(150, &dlg, [&] {
        QTest::keyClick(&dlg, Qt::Key_Escape);
        visibleAfterEscape = dlg.isVisible();
        dlg.close();
        visibleAfterClose = dlg.isVisible();
        QTest::mouseClick(&Child<QPushButton>(dlg, "BtCancel"), Qt::LeftButton);
    });

    dlg.TextureBake(std::make_unique<TimedWorker>(milliseconds(60000), record));

    EXPECT_TRUE(visibleAfterEscape);
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_TRUE(record.cancelled);
    EXPECT_TRUE(record.freed);
}

// The window: Bake while a side is selected runs through the dialog; nothing on the shadow
// layer, from the button or from Ctrl+B.
class BakeFromWindow : public ::testing::Test {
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
        ini.write("[Setup]\r\nDepthMapWidth=512\r\n");
    }
    // Shortcuts reach the active window only, and the dialog of a bake takes the activation.
    static void PressCtrlB(TMainFrm& frm)
    {
        frm.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frm));
        QTest::keyClick(&frm, Qt::Key_B, Qt::ControlModifier);
    }
    QTemporaryDir home_;
};

TEST_F(BakeFromWindow, BakeButtonAndShortcutFollowTheSelection)
{
    TMainFrm frm;
    frm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm));
    auto& bake = Child<QPushButton>(frm, "BtBake");
    auto& action = Child<QAction>(frm, "AcTextureBake");
    EXPECT_EQ(action.text(), "&Bake");
    EXPECT_EQ(action.shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
    ASSERT_TRUE(bake.isEnabled());
    ASSERT_TRUE(action.isEnabled());

    Workspace& ws = frm.ws();
    ws.SoBmp[0].SetSize(8, 8);
    ws.SoBmp[0].Clear(0xFF00FF00u);
    ws.TxName = "old.png";
    bool dialogShown = false;
    QTimer::singleShot(0, &frm, [&] { dialogShown = Child<TDrawDlg>(frm, "DrawDlg").isVisible(); });
    QTest::mouseClick(&bake, Qt::LeftButton);
    EXPECT_TRUE(dialogShown);
    EXPECT_FALSE(Child<TDrawDlg>(frm, "DrawDlg").isVisible());
    EXPECT_TRUE(ws.Textures[0].Tx[0].isVisible);
    EXPECT_TRUE(ws.TxName.empty());

    // On the shadow layer neither the Bake action nor Ctrl+B bakes; the button stays enabled,
    // as it runs Bake Shadow there.
    ws.TxName = "kept.png";
    QTest::mouseClick(&Child<QPushButton>(frm, "BtShadow"), Qt::LeftButton);
    EXPECT_TRUE(bake.isEnabled());
    EXPECT_FALSE(action.isEnabled());
    action.trigger();
    PressCtrlB(frm);
    EXPECT_EQ(ws.TxName, "kept.png");

    // Back on a side, Ctrl+B bakes into that side's layer.
    QTest::mouseClick(&Child<QPushButton>(frm, "SideBtn3"), Qt::LeftButton);
    EXPECT_TRUE(action.isEnabled());
    ws.SoBmp[3] = ws.SoBmp[0];
    PressCtrlB(frm);
    EXPECT_TRUE(ws.Textures[0].Tx[3].isVisible);
    EXPECT_TRUE(ws.TxName.empty());
    frm.close();
}

} // namespace
} // namespace velura::ui
