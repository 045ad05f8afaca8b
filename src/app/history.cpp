// The steps of the undo history and the records that make them.
#include "app/history.h"

#include "app/workspace.h"

#include <utility>

namespace velura {

namespace {

// Which of the four numbers of a placement, or the three angles of a rotation, an edit
// changed; -1 for none or several.
template <typename T>
int ChangedField(const T& before, const T& after)
{
    // The comparison is exact, with no tolerance. From {0, 0, 1, 1} to {0, 0, 1, 2} only the last
    // number differs, so the result is 3.
    int changed = -1;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) {
            if (changed >= 0)
                return -1;
            changed = static_cast<int>(i);
        }
    return changed;
}

std::array<double, 4> Numbers(const TSoRect& r) { return {r.XOffset, r.YOffset, r.XSize, r.YSize}; }

} // namespace

// A step owns the state on both sides of one edit, so undo and redo are the same call of
// THistory::Restore with a different state. It holds only the parts its record asked for, so steps
// must be taken in stack order.
class THistory::TStep final : public IUndoStep {
public:
    // Moves the caption and the state before out of the ending record. field_ must stay declared
    // after the states and side_: members are initialised in declaration order, and Field() reads
    // those.
    TStep(THistory& history, TRecord& record, THistoryState after, std::uint64_t serial)
        : history_(history), kind_(record.kind_), caption_(std::move(record.caption_)),
          before_(std::move(record.before_)), after_(std::move(after)), side_(record.side_), merge_(record.merge_),
          serial_(serial), field_(Field())
    {
        Count();
    }

    void Undo() override { history_.Restore(before_, side_); }
    void Redo() override { history_.Restore(after_, side_); }
    std::string Caption() const override
    {
        // A placement step is named from its two states when asked, since a merge can turn a move
        // into a resize: XOffset 1 to 2, then XSize 5 to 6 in the same drag, gives "Resize
        // Placement".
        if (kind_ != TStepKind::Placement || !side_ || !before_.placements || !after_.placements)
            return caption_;
        const auto side = static_cast<std::size_t>(*side_);
        const TSoRect& b = (*before_.placements)[side];
        const TSoRect& a = (*after_.placements)[side];
        return b.XSize != a.XSize || b.YSize != a.YSize ? "Resize Placement" : "Move Placement";
    }
    std::size_t Bytes() const override { return bytes_; }
    int MergeId() const override { return merge_ == TMergeKind::None ? -1 : static_cast<int>(kind_); }
    bool MergeWith(const IUndoStep& next) override
    {
        // Both steps must belong to the same run. BreakMerge raises the serial, so edits on either
        // side of it stay apart even when all else matches.
        const auto* later = dynamic_cast<const TStep*>(&next);
        if (!later || later->kind_ != kind_ || later->merge_ != merge_ || later->side_ != side_
            || later->serial_ != serial_ || merge_ == TMergeKind::None)
            return false;
        // One box turned again and again is one edit; the next box begins another.
        if (merge_ == TMergeKind::Box && (field_ < 0 || later->field_ != field_))
            return false;
        // before_ stays that of the first edit, so one undo takes back the whole run: 1 to 2 and 2
        // to 3 become 1 to 3.
        after_ = later->after_;
        Count();
        return true;
    }
    bool Obsolete() const override { return !THistoryState::Differ(before_, after_); }

private:
    int Field() const
    {
        if (before_.rotation && after_.rotation)
            return ChangedField(*before_.rotation, *after_.rotation);
        if (side_ && before_.placements && after_.placements) {
            const auto side = static_cast<std::size_t>(*side_);
            return ChangedField(Numbers((*before_.placements)[side]), Numbers((*after_.placements)[side]));
        }
        return -1;
    }
    void Count()
    {
        std::vector<const TPackedBitmap*> counted;
        bytes_ = sizeof(*this) + caption_.size() + before_.Bytes(counted) + after_.Bytes(counted);
    }

    THistory& history_;
    TStepKind kind_;
    std::string caption_;
    THistoryState before_, after_;
    std::optional<int> side_;
    TMergeKind merge_;
    std::uint64_t serial_;
    int field_;
    std::size_t bytes_ = 0;
};

THistory::THistory(Workspace& ws) : ws_(ws) { SetMemoryLimitMB(DefaultUndoMemoryMB); }

// Takes over the duty to end the edit. The source's history_ becomes null, or both destructors
// would call End and lower open_ twice.
THistory::TRecord::TRecord(TRecord&& other) noexcept
    : history_(std::exchange(other.history_, nullptr)), kind_(other.kind_), caption_(std::move(other.caption_)),
      parts_(std::move(other.parts_)), before_(std::move(other.before_)), side_(other.side_), merge_(other.merge_)
{
}

// Also runs when an exception leaves the command, so a half-done edit becomes a step too. An empty
// record has no history and ends nothing.
THistory::TRecord::~TRecord()
{
    if (history_)
        history_->End(*this);
}

THistory::TRecord THistory::Begin(TStepKind kind, std::string caption, THistoryParts parts, std::optional<int> side,
                                  TMergeKind merge)
{
    TRecord record;
    if (!enabled || restoring_ || open_ > 0) {
        // A rotation that gets no step of its own still takes the model away from its opened
        // state. While a step is being put back, Restore sets the flag itself.
        if (parts.rotation && !restoring_)
            modelAsOpened_ = false;
        return record;
    }
    record.kind_ = kind;
    record.caption_ = std::move(caption);
    record.side_ = side;
    record.merge_ = merge;
    record.before_ = THistoryState::Capture(ws_, parts);
    // The boxes have written the new angles already: the state before is the one CS shows.
    if (parts.rotation) {
        record.before_.rotation = appliedRotation_;
        modelAsOpened_ = false;
    }
    record.parts_ = std::move(parts);
    // Set only after Capture, which may throw: until then the record's destructor does nothing and
    // open_ stays balanced.
    record.history_ = this;
    ++open_;
    return record;
}

void THistory::End(TRecord& record) noexcept
{
    --open_;
    record.history_ = nullptr;
    try {
        THistoryState after = THistoryState::Capture(ws_, record.parts_);
        if (after.rotation)
            appliedRotation_ = *after.rotation;
        // Settle must come before Differ, which takes any layer still listed as a change.
        THistoryState::Settle(record.before_, after);
        if (!THistoryState::Differ(record.before_, after))
            return;
        // Any other edit ends a run of merging ones.
        if (record.merge_ == TMergeKind::None)
            BreakMerge();
        stack_.Push(std::make_unique<TStep>(*this, record, std::move(after), serial_));
    } catch (...) {
        // End runs in a destructor, so no exception may leave it. With one edit missing, the older
        // steps would no longer lead back from the present state, so they go too.
        stack_.Clear();
        ws_.ShowStatusMessage("The undo history was cleared: the last edit could not be kept.");
    }
}

bool THistory::Undo()
{
    if (!CanUndo())
        return false;
    BreakMerge();
    try {
        stack_.Undo();
    } catch (...) {
        // Restore lowers the flag only at its normal end. Left set after an exception, it would
        // refuse further undo and make Begin return empty records.
        restoring_ = false;
        stack_.Clear();
        ws_.ShowStatusMessage("The undo history was cleared: the step could not be taken back.");
    }
    return true;
}

bool THistory::Redo()
{
    if (!CanRedo())
        return false;
    BreakMerge();
    try {
        stack_.Redo();
    } catch (...) {
        restoring_ = false;
        stack_.Clear();
        ws_.ShowStatusMessage("The undo history was cleared: the step could not be made again.");
    }
    return true;
}

std::string THistory::UndoCaption() const { return CanUndo() ? "Undo " + stack_.UndoCaption() : "Undo"; }

std::string THistory::RedoCaption() const { return CanRedo() ? "Redo " + stack_.RedoCaption() : "Redo"; }

void THistory::Clear(const Settings& settings)
{
    stack_.Clear();
    BreakMerge();
    NoteRotation(settings);
    modelAsOpened_ = true;
}

void THistory::NoteRotation(const Settings& settings)
{
    appliedRotation_ = {settings.RotateX, settings.RotateY, settings.RotateZ};
}

void THistory::SetMemoryLimitMB(std::int32_t megabytes)
{
    // The shift by 20 bits turns megabytes into bytes: 512 gives 536870912. The cast comes first
    // because 2048 shifted as a 32-bit integer would already overflow. Negative values count as 0.
    stack_.SetMemoryLimit(static_cast<std::size_t>(std::max(megabytes, 0)) << 20);
}

void THistory::Restore(const THistoryState& state, std::optional<int> side)
{
    // With the flag set, Begin returns an empty record, so nothing that SelectSide or Apply sets
    // off can become a step of its own.
    restoring_ = true;
    if (side && *side != ws_.SelectedLayer())
        ws_.SelectSide(*side);
    state.Apply(ws_);
    NoteRotation(ws_.Settings);
    if (state.rotation)
        modelAsOpened_ = state.modelAsOpened;
    restoring_ = false;
}

} // namespace velura
