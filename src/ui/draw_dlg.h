// The progress dialog "Drawing" a bake runs under: a progress bar the 100 ms timer moves, and
// "Cancel", which only asks the worker to stop. The user cannot close it otherwise; it closes
// itself once the worker has stopped and has been freed.
#pragma once

#include "app/ports.h"

#include <QDialog>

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
    // (finished or cancelled) and has been freed.
    void TextureBake(std::unique_ptr<TWorkerThread> worker);
    void RunBake(std::unique_ptr<TWorkerThread> worker) override { TextureBake(std::move(worker)); }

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
};

} // namespace velura::ui
