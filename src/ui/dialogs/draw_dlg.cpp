// The progress dialog of the bakes.
#include "ui/dialogs/draw_dlg.h"

#include <QCloseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <utility>

namespace velura::ui {

namespace {

constexpr int TimerIntervalMs = 100;

} // namespace

TDrawDlg::TDrawDlg(QWidget* parent)
    // No close box: only the end of the worker closes the dialog.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("DrawDlg"));
    setWindowTitle(QStringLiteral("Drawing"));
    setFixedSize(265, 76);
    setModal(true);

    progressBar1_ = new QProgressBar(this);
    progressBar1_->setObjectName(QStringLiteral("ProgressBar1"));
    progressBar1_->setOrientation(Qt::Horizontal);
    progressBar1_->setGeometry(12, 12, 241, 20);
    progressBar1_->setTextVisible(false);

    btCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel_->setObjectName(QStringLiteral("BtCancel"));
    btCancel_->setGeometry(92, 44, 80, 22);
    // Enter must not reach a default button and end the dialog.
    btCancel_->setAutoDefault(false);
    connect(btCancel_, &QPushButton::clicked, this, &TDrawDlg::BtCancelClick);

    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setInterval(TimerIntervalMs);
    connect(timer1_, &QTimer::timeout, this, &TDrawDlg::Timer1Timer);
}

// A worker still held (the dialog destroyed mid-bake) is asked to stop and joined here.
TDrawDlg::~TDrawDlg() = default;

std::exception_ptr TDrawDlg::TextureBake(std::unique_ptr<TWorkerThread> worker)
{
    if (!worker || Worker)
        return nullptr;
    btCancel_->setEnabled(true);
    progressBar1_->setValue(0);
    failure_ = nullptr;
    Worker = std::move(worker);
    try {
        Worker->Start();
    } catch (...) {
        Worker.reset(); // no thread: nothing to wait for
        return std::current_exception();
    }
    timer1_->start();
    exec();
    timer1_->stop();
    return std::exchange(failure_, nullptr);
}

void TDrawDlg::reject()
{
    if (!Worker)
        QDialog::reject();
}

void TDrawDlg::closeEvent(QCloseEvent* event)
{
    if (Worker)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TDrawDlg::BtCancelClick()
{
    if (Worker)
        Worker->Terminate();
}

void TDrawDlg::Timer1Timer()
{
    if (!Worker)
        return;
    if (Worker->IsRunning()) {
        // A bake of no objects has no units: 0 / 0.
        const double value = static_cast<double>(Worker->GetProgress()) * progressBar1_->maximum();
        if (std::isfinite(value))
            progressBar1_->setValue(static_cast<int>(std::lround(value)));
        return;
    }
    // Freeing joins the thread, which has passed its last stage by now.
    failure_ = Worker->Failure();
    Worker.reset();
    accept();
}

} // namespace velura::ui
