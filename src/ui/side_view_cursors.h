// The side view's cursor set: 18 entries by index and resource name. The five roles the view
// shows besides the arrow (the open and the closed hand, the four resize directions, the move
// cross) are pictures drawn here; the entries the view never shows stand on Qt's own shapes.
#pragma once

#include "app/input.h"

#include <QCursor>

#include <array>

namespace velura::ui {

struct TCursorEntry {
    int index;
    const char* resource;
    TCursorKind kind;
};

// Index 1 ARROWW to 18 CREW, in order.
const std::array<TCursorEntry, 18>& CursorSet();
// The cursor of the set shown for kind; made once, on first use (after the application).
const QCursor& CursorOf(TCursorKind kind);
// The cursor of the resource name, or the arrow for a name not in the set.
const QCursor& CursorOfResource(const char* resource);

} // namespace velura::ui
