// A stack of undoable steps: steps merge with the one before them while they say so, the
// newest steps are kept within a memory bound, and each step says what it is called and what
// it holds.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace velura {

// One step of the history. It is pushed after its change has been made: the stack never
// redoes a step when it is pushed.
class IUndoStep {
public:
    virtual ~IUndoStep() = default;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    // "Move Placement": shown after "Undo " and "Redo ".
    virtual std::string Caption() const = 0;
    // What the step keeps, in bytes, for the memory bound.
    virtual std::size_t Bytes() const = 0;
    // Steps of the same non-negative id are offered to MergeWith; -1 never merges.
    virtual int MergeId() const { return -1; }
    // Takes the later step next into this one when both are one edit; true when it did. When
    // the merged step changes nothing any more, Obsolete says so and the stack drops it.
    virtual bool MergeWith(const IUndoStep& /*next*/) { return false; }
    virtual bool Obsolete() const { return false; }
};

class TUndoStack {
public:
    TUndoStack();
    ~TUndoStack();
    TUndoStack(const TUndoStack&) = delete;
    TUndoStack& operator=(const TUndoStack&) = delete;

    // Drops every step that could be redone, merges the step into the newest one or adds it,
    // then drops the oldest steps while the steps together keep more than the memory bound;
    // the newest step always stays, however large.
    void Push(std::unique_ptr<IUndoStep> step);
    bool CanUndo() const;
    bool CanRedo() const;
    // The caption of the step Undo or Redo would take back or make again; empty for none.
    std::string UndoCaption() const;
    std::string RedoCaption() const;
    void Undo();
    void Redo();
    void Clear();
    // Steps kept, and how many of them are done (the rest can be redone).
    int Count() const;
    int Index() const;
    // The caption of step i (0 the oldest).
    std::string Caption(int i) const;
    std::size_t Bytes() const;
    void SetMemoryLimit(std::size_t bytes);
    std::size_t MemoryLimit() const { return limit_; }

private:
    struct Impl;
    void KeepWithinLimit();

    std::unique_ptr<Impl> impl_;
    std::size_t limit_ = 0;
};

} // namespace velura
