// The bake worker thread: Execute on a std::jthread, the terminate flag as a stop source,
// progress and the running flag as atomics the progress dialog polls, the failure kept for
// whoever ran the bake.
#include "bake/worker.h"

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <chrono>

namespace velura {

void StartParallelWorkers()
{
    // The arena's concurrency does not see a limit set for the whole program.
    const auto allowed = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
    const int threads = static_cast<int>(
        std::min<std::size_t>(static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()), allowed));
    if (threads <= 1)
        return;
    // One piece per thread, each held until all threads hold one: only every worker taking
    // part ends the loop early. The deadline bounds the wait on a machine that is busy.
    std::atomic<int> arrived{0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    tbb::parallel_for(
        tbb::blocked_range<int>(0, threads, 1),
        [&](const tbb::blocked_range<int>&) {
            arrived.fetch_add(1);
            while (arrived.load() < threads && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        },
        tbb::simple_partitioner());
}

TWorkerThread::TWorkerThread(int aMax) : maxStatus_(aMax) {}

TWorkerThread::~TWorkerThread()
{
    StopAndJoin();
}

void TWorkerThread::StopAndJoin() noexcept
{
    stop_.request_stop();
    if (thread_.joinable())
        thread_.join();
}

void TWorkerThread::Start()
{
    if (thread_.joinable())
        return;
    thread_ = std::jthread([this] { Run(); });
}

void TWorkerThread::Terminate() noexcept
{
    stop_.request_stop();
}

bool TWorkerThread::Terminated() const noexcept
{
    return stop_.stop_requested();
}

float TWorkerThread::GetProgress() const noexcept
{
    // A bake of no objects has no units; 0 keeps NaN away from the progress bar.
    if (maxStatus_ <= 0)
        return 0.0f;
    return Status() / static_cast<float>(maxStatus_);
}

bool TWorkerThread::IsRunning() const noexcept
{
    return FIsRunning.load(std::memory_order_acquire);
}

void TWorkerThread::Run() noexcept
{
    // A failure inside a stage must not end the program from a thread nobody waits on, and
    // must not pass for a finished bake: it is kept for the runner to hand back.
    try {
        Execute();
    } catch (...) {
        failure_ = std::current_exception();
    }
    FIsRunning.store(false, std::memory_order_release);
}

void TWorkerThread::RunHere() { Run(); }

} // namespace velura
