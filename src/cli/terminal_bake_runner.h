// The bake runner of the commands that bake: the worker on its own thread while a bar on
// the terminal follows its progress, or, without a bar, on the calling thread.
#pragma once

#include "app/ports.h"
#include "bake/worker.h"
#include "cli/output.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <thread>

namespace velura::cli {

// Runs each bake on its own thread while a bar on the terminal follows its progress, or,
// without a bar, on the calling thread.
class TerminalBakeRunner final : public IBakeRunner {
public:
    TerminalBakeRunner(Output& err, bool bar) : err_(err), bar_(bar) {}
    QString label;

    std::exception_ptr RunBake(std::unique_ptr<TWorkerThread> worker) override
    {
        if (!bar_) {
            worker->RunHere();
            return worker->Failure();
        }
        lastPercent_ = -1;
        worker->Start(); // no thread: the Workspace reports it
        while (worker->IsRunning()) {
            Draw(worker->GetProgress());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const std::exception_ptr failure = worker->Failure();
        const float reached = worker->GetProgress();
        worker.reset();
        // The bar ends where the bake did: full only for a bake that finished.
        Draw(failure ? reached : 1.0f);
        err_ << "\n";
        err_.Flush();
        return failure;
    }

private:
    void Draw(float progress)
    {
        constexpr int Width = 30;
        const double p = std::isfinite(progress) ? std::clamp(static_cast<double>(progress), 0.0, 1.0) : 0.0;
        const int filled = static_cast<int>(std::lround(p * Width));
        const int percent = static_cast<int>(std::lround(p * 100));
        if (percent == lastPercent_)
            return;
        lastPercent_ = percent;
        err_ << "\r" << label << " [" << QString(filled, '#') << QString(Width - filled, '.') << "] "
             << QString::number(percent).rightJustified(3) << "%";
        err_.Flush();
    }

    Output& err_;
    bool bar_;
    int lastPercent_ = -1;
};

} // namespace velura::cli
