// The undo history of the Workspace: one step per edit, each keeping the parts of the state
// its command changed as they were before and after it, on the toolkit's undo stack within
// a memory bound. A command opens a record before it changes anything; when the record ends
// the step is pushed, unless nothing changed. Placement and model-rotation edits merge while
// they last: a drag, a run of arrow keys, one placement or rotation box turned again and again.
#pragma once

#include "app/history_state.h"
#include "platform/undo_stack.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace velura {

class Workspace;
struct Settings;

enum class TStepKind : std::uint8_t {
    Placement,
    SourceOpen,
    SourceReset,
    SourceResetAll,
    SourceTransform,
    Bake,
    BakeShadow,
    TextureOpen,
    TextureReset,
    TextureSize,
    TextureProperty,
    LayerVisible,
    ModelRotation,
};

// How edits of a kind merge into one step: a drag until the button is released, a run of
// arrow keys until another input comes between, a box while the same box changes.
enum class TMergeKind : std::uint8_t { None, Drag, Keys, Box };

inline constexpr std::int32_t DefaultUndoMemoryMB = 512;

class THistory {
public:
    explicit THistory(Workspace& ws);

    // An edit under way; the step is pushed when the record ends (nothing when the state did
    // not change, or when another record was open already: the outer command is the step).
    class TRecord {
    public:
        TRecord() = default;
        TRecord(TRecord&& other) noexcept;
        TRecord& operator=(TRecord&&) = delete;
        TRecord(const TRecord&) = delete;
        ~TRecord();

    private:
        friend class THistory;
        THistory* history_ = nullptr;
        TStepKind kind_{};
        std::string caption_;
        THistoryParts parts_;
        THistoryState before_;
        std::optional<int> side_;
        TMergeKind merge_ = TMergeKind::None;
    };

    // Opens a record for an edit of kind with the caption the menu shows ("Bake Side 0"),
    // keeping parts. side: the side (0..5) or shadow layer (6) it works on, which undo and
    // redo select again.
    [[nodiscard]] TRecord Begin(TStepKind kind, std::string caption, THistoryParts parts,
                                std::optional<int> side = std::nullopt, TMergeKind merge = TMergeKind::None);

    // Undo and redo take back or make again one step; false (and nothing done) when there
    // is none, or while a command runs (a bake's dialog is open).
    bool Undo();
    bool Redo();
    bool CanUndo() const { return !Busy() && stack_.CanUndo(); }
    bool CanRedo() const { return !Busy() && stack_.CanRedo(); }
    // "Undo Move Placement", or "Undo" when there is nothing to undo.
    std::string UndoCaption() const;
    std::string RedoCaption() const;
    bool IsEmpty() const { return stack_.Count() == 0; }

    // Drops every step: a new model was opened. The model's rotation is what the settings say.
    void Clear(const Settings& settings);
    // The edit under way ends here: the next one does not merge with it.
    void BreakMerge() { ++serial_; }
    // The rotation CS was made with: the state before the next rotation edit.
    void NoteRotation(const Settings& settings);
    const std::array<double, 3>& AppliedRotation() const { return appliedRotation_; }
    // No rotation edit has made CS again since the model was opened.
    bool ModelAsOpened() const { return modelAsOpened_; }

    void SetMemoryLimitMB(std::int32_t megabytes);
    // No step is kept (the command line): records cost nothing.
    bool enabled = true;

    const TUndoStack& Stack() const { return stack_; }
    // A command is running, or a step is being put back.
    bool Busy() const { return open_ > 0 || restoring_; }

private:
    class TStep;
    void End(TRecord& record) noexcept;
    void Restore(const THistoryState& state, std::optional<int> side);

    Workspace& ws_;
    TUndoStack stack_;
    int open_ = 0;
    bool restoring_ = false;
    std::uint64_t serial_ = 0;
    std::array<double, 3> appliedRotation_{};
    bool modelAsOpened_ = true;
};

} // namespace velura
