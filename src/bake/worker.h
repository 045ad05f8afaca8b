// The worker thread a bake runs on: its progress in units, the running flag the progress
// dialog polls, cancellation through the thread's stop token, and the failure that ended it.
#pragma once

#include <atomic>
#include <exception>
#include <stop_token>
#include <thread>

namespace velura {

// Starts every worker thread of the parallel loops now (as many as the current limit of
// parallelism allows), at the start of the program while memory is plentiful. The library
// starts them on demand otherwise, from one another, where a thread that cannot be made
// ends the program instead of failing the loop; once started they stay for the program's
// life, so a later shortage fails the loop that meets it, which is reported.
void StartParallelWorkers();

class TWorkerThread {
public:
    // aMax: the number of progress units the whole bake is expected to reach.
    explicit TWorkerThread(int aMax);
    // Asks the thread to stop and waits for it to end.
    virtual ~TWorkerThread();
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    // Starts Execute on the worker's own thread; once only. Throws std::system_error when no
    // thread can be made.
    void Start();
    // Asks the running stages to stop at their next face.
    void Terminate() noexcept;
    bool Terminated() const noexcept;
    // FStatus / MaxStatus.
    float GetProgress() const noexcept;
    // True from construction until Execute has finished its last stage.
    bool IsRunning() const noexcept;
    int MaxStatus() const noexcept { return maxStatus_; }
    float Status() const noexcept { return FStatus.load(std::memory_order_relaxed); }

    // Runs Execute on the calling thread (the command line and tests use it); the running
    // flag is cleared and a failure kept as on the worker thread.
    void RunHere();

    // What ended Execute when it did not run to its end: an exception thrown by a stage
    // (memory exhausted, no thread for a parallel loop). Null while running, after a finished
    // bake and after a stop, which is no failure. Read it once IsRunning is false.
    std::exception_ptr Failure() const noexcept { return failure_; }

protected:
    virtual void Execute() = 0;
    void SetStatus(float units) noexcept { FStatus.store(units, std::memory_order_relaxed); }
    // The terminate flag as a token the stages can test from any thread.
    std::stop_token StopToken() const noexcept { return stop_.get_token(); }
    // Asks Execute to stop and waits for the thread to end. A subclass destructor calls it
    // first, so Execute never runs on a half-destroyed object.
    void StopAndJoin() noexcept;

    std::atomic<float> FStatus{0};
    std::atomic<bool> FIsRunning{true};

private:
    void Run() noexcept;

    int maxStatus_;
    std::exception_ptr failure_; // written before the running flag is cleared
    std::stop_source stop_;
    std::jthread thread_;
};

} // namespace velura
