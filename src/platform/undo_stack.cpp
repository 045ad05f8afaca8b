// The undo stack over QUndoStack.
#include "platform/undo_stack.h"

#include <QString>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>
#include <vector>

namespace velura {

namespace {

// A step as the toolkit's stack holds it.
class TStepCommand final : public QUndoCommand {
public:
    explicit TStepCommand(std::unique_ptr<IUndoStep> step) : step_(std::move(step))
    {
        setText(QString::fromStdString(step_->Caption()));
        setObsolete(step_->Obsolete());
    }

    void undo() override
    {
        if (!quiet_)
            step_->Undo();
    }
    void redo() override
    {
        // The first call is the push: the change has been made already.
        if (pushed_ && !quiet_)
            step_->Redo();
        pushed_ = true;
    }
    int id() const override { return step_->MergeId(); }
    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* next = dynamic_cast<const TStepCommand*>(other);
        if (quiet_ || !next || !step_->MergeWith(*next->step_))
            return false;
        setText(QString::fromStdString(step_->Caption()));
        setObsolete(step_->Obsolete());
        return true;
    }

    std::size_t Bytes() const { return step_->Bytes(); }
    std::unique_ptr<IUndoStep> Release() { return std::move(step_); }
    // While quiet the command only moves through the stack's books: it changes nothing and
    // merges with nothing.
    void SetQuiet(bool quiet) { quiet_ = quiet; }

private:
    std::unique_ptr<IUndoStep> step_;
    bool pushed_ = false;
    bool quiet_ = false;
};

const TStepCommand& CommandAt(const QUndoStack& stack, int i) { return *static_cast<const TStepCommand*>(stack.command(i)); }
// The stack hands out its commands as const only; they are this file's own.
TStepCommand& MutableCommandAt(const QUndoStack& stack, int i) { return const_cast<TStepCommand&>(CommandAt(stack, i)); }

} // namespace

struct TUndoStack::Impl {
    QUndoStack stack;
};

TUndoStack::TUndoStack() : impl_(std::make_unique<Impl>()) {}

TUndoStack::~TUndoStack() = default;

void TUndoStack::Push(std::unique_ptr<IUndoStep> step)
{
    if (!step)
        return;
    impl_->stack.push(new TStepCommand(std::move(step)));
    KeepWithinLimit();
}

bool TUndoStack::CanUndo() const { return impl_->stack.canUndo(); }
bool TUndoStack::CanRedo() const { return impl_->stack.canRedo(); }
std::string TUndoStack::UndoCaption() const { return impl_->stack.undoText().toStdString(); }
std::string TUndoStack::RedoCaption() const { return impl_->stack.redoText().toStdString(); }
void TUndoStack::Undo() { impl_->stack.undo(); }
void TUndoStack::Redo() { impl_->stack.redo(); }
void TUndoStack::Clear() { impl_->stack.clear(); }
int TUndoStack::Count() const { return impl_->stack.count(); }
int TUndoStack::Index() const { return impl_->stack.index(); }

std::string TUndoStack::Caption(int i) const
{
    return i >= 0 && i < Count() ? impl_->stack.text(i).toStdString() : std::string();
}

std::size_t TUndoStack::Bytes() const
{
    std::size_t total = 0;
    for (int i = 0; i < Count(); ++i)
        total += CommandAt(impl_->stack, i).Bytes();
    return total;
}

void TUndoStack::SetMemoryLimit(std::size_t bytes)
{
    limit_ = bytes;
    KeepWithinLimit();
}

void TUndoStack::KeepWithinLimit()
{
    QUndoStack& stack = impl_->stack;
    const int count = stack.count();
    if (count <= 1 || Bytes() <= limit_)
        return;
    // The newest steps that fit, and always the newest one.
    int first = count - 1;
    std::size_t kept = CommandAt(stack, first).Bytes();
    while (first > 0 && kept + CommandAt(stack, first - 1).Bytes() <= limit_)
        kept += CommandAt(stack, --first).Bytes();
    // The toolkit's stack cannot let go of its oldest commands, so it is built again from the
    // steps kept. Steps that could be redone stay so.
    const int index = stack.index();
    std::vector<std::unique_ptr<IUndoStep>> steps;
    for (int i = first; i < count; ++i)
        steps.push_back(MutableCommandAt(stack, i).Release());
    stack.clear();
    for (auto& step : steps) {
        auto* command = new TStepCommand(std::move(step));
        command->SetQuiet(true);
        stack.push(command);
    }
    // Pushing marked every kept step done; the ones that could be redone are undone again in
    // the stack's books only, as their changes are not in force.
    stack.setIndex(std::max(index - first, 0));
    for (int i = 0; i < stack.count(); ++i)
        MutableCommandAt(stack, i).SetQuiet(false);
}

} // namespace velura
