// The progress dialog "Drawing" a bake runs under: a progress bar the 100 ms timer moves, and
// "Cancel", which only asks the worker to stop. The user cannot close it otherwise; it closes
// itself once the worker has stopped and has been freed.
#pragma once

#include "app/ports.h"

#include <QDialog>

#include <exception>
#include <memory>

class QProgressBar;
class QPushButton;
class QTimer;

namespace velura::ui {

class TDrawDlg final : public QDialog, public IBakeRunner {
    Q_OBJECT

public:
    explicit TDrawDlg(QWidget* parent = nullptr);
    ~TDrawDlg() override;
    TDrawDlg(const TDrawDlg&) = delete;
    TDrawDlg& operator=(const TDrawDlg&) = delete;

    // Starts the worker and shows the dialog modally; returns once the worker has stopped
    // (finished, cancelled or failed) and has been freed. Returns the worker's failure, or
    // the reason no thread could be started for it; null when it finished or was cancelled.
    std::exception_ptr TextureBake(std::unique_ptr<TWorkerThread> worker);
    std::exception_ptr RunBake(std::unique_ptr<TWorkerThread> worker) override { return TextureBake(std::move(worker)); }

    bool HasWorker() const { return Worker != nullptr; }

public slots:
    // Escape lands here; ignored while a worker runs.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BtCancelClick();
    void Timer1Timer();

    QProgressBar* progressBar1_ = nullptr;
    QPushButton* btCancel_ = nullptr;
    QTimer* timer1_ = nullptr;
    std::unique_ptr<TWorkerThread> Worker;
    std::exception_ptr failure_; // of the worker the timer freed last
};

} // namespace velura::ui
