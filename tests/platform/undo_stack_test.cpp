// The undo stack: undo and redo order, merging, and the memory bound dropping the oldest
// steps.
#include "platform/undo_stack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velura {
namespace {

// A step that writes its name into a log and keeps a given number of bytes. Steps of a
// merge group merge into one; a merged step whose value comes back to where it began is
// obsolete.
class LogStep final : public IUndoStep {
public:
    LogStep(std::vector<std::string>& log, std::string name, std::size_t bytes, int group = -1, int delta = 0)
        : log_(log), name_(std::move(name)), bytes_(bytes), group_(group), delta_(delta)
    {
    }
    void Undo() override { log_.push_back("undo " + name_); }
    void Redo() override { log_.push_back("redo " + name_); }
    std::string Caption() const override { return name_; }
    std::size_t Bytes() const override { return bytes_; }
    int MergeId() const override { return group_; }
    bool MergeWith(const IUndoStep& next) override
    {
        delta_ += static_cast<const LogStep&>(next).delta_;
        return true;
    }
    bool Obsolete() const override { return group_ >= 0 && delta_ == 0; }

private:
    std::vector<std::string>& log_;
    std::string name_;
    std::size_t bytes_;
    int group_;
    int delta_;
};

class UndoStackTest : public ::testing::Test {
protected:
    void Push(const std::string& name, std::size_t bytes = 10, int group = -1, int delta = 0)
    {
        stack.Push(std::make_unique<LogStep>(log, name, bytes, group, delta));
    }
    std::vector<std::string> Captions() const
    {
        std::vector<std::string> captions;
        for (int i = 0; i < stack.Count(); ++i)
            captions.push_back(stack.Caption(i));
        return captions;
    }
    std::vector<std::string> log;
    TUndoStack stack;
};

using Names = std::vector<std::string>;

TEST_F(UndoStackTest, PushDoesNotRedoAndANewStepDropsTheRedoable)
{
    stack.SetMemoryLimit(1000);
    Push("a");
    Push("b");
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(stack.UndoCaption(), "b");
    stack.Undo();
    stack.Undo();
    stack.Redo();
    EXPECT_EQ(log, (Names{"undo b", "undo a", "redo a"}));
    EXPECT_EQ(stack.RedoCaption(), "b");
    Push("c");
    EXPECT_FALSE(stack.CanRedo());
    EXPECT_EQ(Captions(), (Names{"a", "c"}));
}

TEST_F(UndoStackTest, StepsOfAGroupMergeAndVanishWhenTheyCancelOut)
{
    stack.SetMemoryLimit(1000);
    Push("a");
    Push("move", 10, 1, +2);
    Push("move", 10, 1, +3);
    EXPECT_EQ(stack.Count(), 2);
    Push("move", 10, 1, -5);
    EXPECT_EQ(Captions(), (Names{"a"}));
    EXPECT_EQ(stack.Index(), 1);
}

TEST_F(UndoStackTest, AStepMergesOnlyIntoTheNewestDoneStepAndIsDroppedWhenItChangesNothing)
{
    stack.SetMemoryLimit(1000);
    Push("first", 10, 1, +2);
    stack.Undo();
    // The undone step is dropped, not merged into.
    Push("second", 10, 1, +3);
    EXPECT_EQ(Captions(), (Names{"second"}));
    // Another group does not merge; a step that changes nothing by itself is not kept.
    Push("other", 10, 2, +1);
    Push("nothing", 10, 3, 0);
    EXPECT_EQ(Captions(), (Names{"second", "other"}));
    EXPECT_EQ(stack.Index(), 2);
    EXPECT_EQ(log, (Names{"undo first"}));
}

TEST_F(UndoStackTest, TheMemoryBoundKeepsTheNewestSteps)
{
    stack.SetMemoryLimit(100);
    for (const char* name : {"a", "b", "c", "d", "e"})
        Push(name, 30);
    EXPECT_EQ(Captions(), (Names{"c", "d", "e"}));
    EXPECT_EQ(stack.Index(), 3);
    EXPECT_TRUE(log.empty()) << "dropping steps changes nothing";
    // Larger than the bound by itself: kept alone.
    Push("huge", 500);
    EXPECT_EQ(Captions(), (Names{"huge"}));
    stack.Undo();
    stack.Redo();
    EXPECT_EQ(log, (Names{"undo huge", "redo huge"}));
}

TEST_F(UndoStackTest, ALowerBoundKeepsWhatCanBeRedone)
{
    stack.SetMemoryLimit(1000);
    for (const char* name : {"a", "b", "c", "d"})
        Push(name, 30);
    stack.Undo();
    log.clear();
    stack.SetMemoryLimit(70);
    EXPECT_EQ(Captions(), (Names{"c", "d"}));
    EXPECT_EQ(stack.Index(), 1);
    EXPECT_TRUE(log.empty());
    stack.Redo();
    EXPECT_EQ(log, (Names{"redo d"}));
}

} // namespace
} // namespace velura
