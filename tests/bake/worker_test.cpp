// The worker keeps what ended it: a failure thrown by a stage, on its own thread or on the
// calling one, is held for the runner; a finished or stopped worker holds none.
#include "bake/worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <stdexcept>
#include <thread>

namespace velura {
namespace {

// Ends a worker in four ways, on its own thread and on the calling one, and checks which failure
// it holds afterwards. The enum value given to the worker picks a return, a throw or a wait for
// the stop request inside Execute. The test then rethrows what was kept and compares its text with
// the table. A new worker is built for each run, so no failure carries over.
enum class Ending { Finishes, Throws, ThrowsBadAlloc, StopsWhenAsked };

class EndingWorker final : public TWorkerThread {
public:
    explicit EndingWorker(Ending ending) : TWorkerThread(100), ending_(ending) {}
    // Joined here, while ending_ and this class's Execute still exist; the base destructor runs
    // only after they are gone.
    ~EndingWorker() override { StopAndJoin(); }

protected:
    void Execute() override
    {
        SetStatus(50);
        switch (ending_) {
        case Ending::Finishes:
            SetStatus(100);
            return;
        case Ending::Throws:
            throw std::runtime_error("a stage failed");
        case Ending::ThrowsBadAlloc:
            throw std::bad_alloc();
        case Ending::StopsWhenAsked:
            while (!Terminated())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return;
        }
    }

private:
    Ending ending_;
};

void WaitUntilStopped(const TWorkerThread& w)
{
    // The wait gives up after 30 seconds, and a worker still running then shows in the caller's
    // IsRunning check.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (w.IsRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(WorkerThread, KeepsTheFailureThatEndedIt)
{
    struct Case {
        Ending ending;
        const char* failure; // what() of the failure kept, or nullptr for none
    };
    const Case cases[] = {
        {Ending::Finishes, nullptr},
        {Ending::Throws, "a stage failed"},
        {Ending::ThrowsBadAlloc, "std::bad_alloc"},
        {Ending::StopsWhenAsked, nullptr},
    };
    for (const Case& c : cases)
        for (const bool ownThread : {true, false}) {
            SCOPED_TRACE(std::string(c.failure ? c.failure : "no failure") + (ownThread ? ", own thread" : ", here"));
            EndingWorker w(c.ending);
            EXPECT_FALSE(w.Failure());
            // The request has to come before the run: under RunHere, Execute holds this thread and
            // nobody could ask later.
            if (c.ending == Ending::StopsWhenAsked)
                w.Terminate();
            if (ownThread) {
                w.Start();
                WaitUntilStopped(w);
            } else {
                EXPECT_NO_THROW(w.RunHere());
            }
            EXPECT_FALSE(w.IsRunning());
            if (!c.failure) {
                EXPECT_FALSE(w.Failure());
                continue;
            }
            ASSERT_TRUE(w.Failure());
            try {
                std::rethrow_exception(w.Failure());
            } catch (const std::exception& e) {
                EXPECT_STREQ(e.what(), c.failure);
            }
        }
}

} // namespace
} // namespace velura
