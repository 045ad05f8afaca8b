// The batches and progress units every face-walking stage reports in, and the stop tested
// before each batch.
#include "bake/stage_control.h"

#include "bake/support/bake_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <stop_token>
#include <utility>
#include <vector>

namespace velura {
namespace {

using namespace velura::test;

TEST(RunFaceBatches, FacesInOrderedBatchesWithProgressAfterEach)
{
    struct Case {
        const char* name;
        std::size_t c;
        std::vector<std::size_t> ends;
    } cases[] = {
        {"no faces: no batch", 0, {}},
        {"fewer than 1024 faces: one batch", 5, {5}},
        {"batches of at least 1024 faces", 3000, {1024, 2048, 3000}},
        {"large objects in about eight batches", 16001, {2001, 4002, 6003, 8004, 10005, 12006, 14007, 16001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingControl control;
        std::vector<std::size_t> ends;
        // Object 1 of a stage whose base is 40, its faces numbered from 7 on.
        EXPECT_TRUE(RunFaceBatches(1, c.c, 7, 40, control, [&](std::size_t end) {
            ends.push_back(end - 7);
            return true;
        }));
        EXPECT_EQ(ends, c.ends);
        std::vector<float> expected;
        for (std::size_t end : c.ends)
            expected.push_back(StageUnits(40, 1, end - 1, c.c));
        EXPECT_EQ(control.Values(), expected);
        if (!expected.empty()) {
            EXPECT_EQ(expected.back(), 240.0f);
        }
    }
    EXPECT_EQ(StageEndUnits(40, 3), 340.0f);

    // Nothing reads the progress and nothing can stop it: the whole object in one batch. A
    // counter or a stop that can be asked for keeps the batches.
    std::atomic<float> status{0};
    std::stop_source stop;
    const std::pair<TStageControl, std::size_t> controls[] = {
        {TStageControl({}, nullptr), 1}, {TStageControl({}, &status), 8}, {TStageControl(stop.get_token(), nullptr), 8}};
    for (const auto& [control, batches] : controls) {
        TStageControl copy = control;
        std::vector<std::size_t> ends;
        EXPECT_TRUE(RunFaceBatches(0, 16001, 0, 0, copy, [&](std::size_t end) {
            ends.push_back(end);
            return true;
        }));
        EXPECT_EQ(ends.size(), batches);
        EXPECT_EQ(ends.back(), 16001u);
    }
    EXPECT_EQ(status.load(), 100.0f);
}

TEST(RunFaceBatches, StopsBeforeTheNextBatchOrWhenABandFoundTheStop)
{
    RecordingControl afterFirst(0); // asks to stop once the first progress is stored
    int batches = 0;
    EXPECT_FALSE(RunFaceBatches(0, 3000, 0, 0, afterFirst, [&](std::size_t) {
        ++batches;
        return true;
    }));
    EXPECT_EQ(batches, 1);
    EXPECT_EQ(afterFirst.Values().size(), 1u);

    // A batch whose bands met the stop stores no progress for it.
    RecordingControl control;
    batches = 0;
    EXPECT_FALSE(RunFaceBatches(0, 3000, 0, 0, control, [&](std::size_t) { return ++batches < 2; }));
    EXPECT_EQ(batches, 2);
    EXPECT_EQ(control.Values().size(), 1u);

    RecordingControl before;
    before.RequestStop();
    EXPECT_FALSE(RunFaceBatches(0, 10, 0, 0, before, [](std::size_t) {
        ADD_FAILURE() << "a batch ran after the stop";
        return true;
    }));
    EXPECT_TRUE(before.Values().empty());
}

} // namespace
} // namespace velura
