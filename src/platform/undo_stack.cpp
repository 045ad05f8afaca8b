// The undo stack: the steps oldest first, and how many of them are done.
#include "platform/undo_stack.h"

#include <algorithm>
#include <vector>

namespace velura {

namespace {

// A step as the stack keeps it. Its caption, and whether it changes nothing any more, are
// asked when it is pushed and when another step merges into it, and kept from then on.
struct TEntry {
    std::unique_ptr<IUndoStep> step;
    std::string caption;
    bool obsolete = false;

    explicit TEntry(std::unique_ptr<IUndoStep> s) : step(std::move(s)) { Note(); }
    void Note()
    {
        caption = step->Caption();
        obsolete = step->Obsolete();
    }
};

} // namespace

struct TUndoStack::Impl {
    std::vector<TEntry> steps;
    int index = 0; // steps[0 .. index - 1] are done
};

TUndoStack::TUndoStack() : impl_(std::make_unique<Impl>()) {}

TUndoStack::~TUndoStack() = default;

void TUndoStack::Push(std::unique_ptr<IUndoStep> step)
{
    if (!step)
        return;
    std::vector<TEntry>& steps = impl_->steps;
    int& index = impl_->index;
    steps.erase(steps.begin() + index, steps.end());
    TEntry entry(std::move(step));
    if (index > 0) {
        TEntry& newest = steps[static_cast<std::size_t>(index - 1)];
        const int id = newest.step->MergeId();
        if (id != -1 && id == entry.step->MergeId() && newest.step->MergeWith(*entry.step)) {
            newest.Note();
            if (newest.obsolete) {
                steps.pop_back();
                --index;
            }
            KeepWithinLimit();
            return;
        }
    }
    if (entry.obsolete)
        return; // a step that changes nothing is not kept
    steps.push_back(std::move(entry));
    ++index;
    KeepWithinLimit();
}

bool TUndoStack::CanUndo() const { return impl_->index > 0; }
bool TUndoStack::CanRedo() const { return impl_->index < Count(); }

std::string TUndoStack::UndoCaption() const { return CanUndo() ? Caption(impl_->index - 1) : std::string(); }
std::string TUndoStack::RedoCaption() const { return CanRedo() ? Caption(impl_->index) : std::string(); }

void TUndoStack::Undo()
{
    if (!CanUndo())
        return;
    // The index moves once the step has been taken back: a step that fails stays done.
    impl_->steps[static_cast<std::size_t>(impl_->index - 1)].step->Undo();
    --impl_->index;
}

void TUndoStack::Redo()
{
    if (!CanRedo())
        return;
    impl_->steps[static_cast<std::size_t>(impl_->index)].step->Redo();
    ++impl_->index;
}

void TUndoStack::Clear()
{
    impl_->steps.clear();
    impl_->index = 0;
}

int TUndoStack::Count() const { return static_cast<int>(impl_->steps.size()); }
int TUndoStack::Index() const { return impl_->index; }

std::string TUndoStack::Caption(int i) const
{
    return i >= 0 && i < Count() ? impl_->steps[static_cast<std::size_t>(i)].caption : std::string();
}

std::size_t TUndoStack::Bytes() const
{
    std::size_t total = 0;
    for (const TEntry& entry : impl_->steps)
        total += entry.step->Bytes();
    return total;
}

void TUndoStack::SetMemoryLimit(std::size_t bytes)
{
    limit_ = bytes;
    KeepWithinLimit();
}

void TUndoStack::KeepWithinLimit()
{
    std::vector<TEntry>& steps = impl_->steps;
    const int count = Count();
    if (count <= 1 || Bytes() <= limit_)
        return;
    // The newest steps that fit, and always the newest one. Steps that could be redone stay
    // so; dropping steps changes nothing in the workspace.
    int first = count - 1;
    std::size_t kept = steps[static_cast<std::size_t>(first)].step->Bytes();
    while (first > 0 && kept + steps[static_cast<std::size_t>(first - 1)].step->Bytes() <= limit_)
        kept += steps[static_cast<std::size_t>(--first)].step->Bytes();
    steps.erase(steps.begin(), steps.begin() + first);
    impl_->index = std::max(impl_->index - first, 0);
}

} // namespace velura
