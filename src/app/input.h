// Input events in the view's own pixels, free of any window framework: the widgets translate
// their toolkit's events into these, and the interaction classes of app/ take them.
#pragma once

#include <cstdint>

namespace velura {

enum class TMouseButton : std::uint8_t { None, Left, Right, Middle };

// Keys and buttons held while an event happened.
struct TShiftState {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    // The space bar, held down (pans the side view).
    bool space = false;
    friend bool operator==(const TShiftState&, const TShiftState&) = default;
};

struct TPointerEvent {
    enum class Kind : std::uint8_t { Press, Move, Release };
    Kind kind = Kind::Move;
    // Position in the view's pixels, from its top-left corner.
    float x = 0, y = 0;
    // The button pressed or released; for a move, the one held (None when none is).
    TMouseButton button = TMouseButton::None;
    TShiftState shift;
};

struct TWheelEvent {
    float x = 0, y = 0;
    // The wheel's angle change in eighths of a degree (120 per notch), positive away from
    // the user.
    int delta = 0;
    TShiftState shift;
};

// The keys the program acts on; every other key is Other, with its character when it has one.
enum class TKey : std::uint8_t { Other, Left, Right, Up, Down, Plus, Minus, Enter, Escape, Space, Delete };

struct TKeyEvent {
    enum class Kind : std::uint8_t { Press, Release };
    Kind kind = Kind::Release;
    TKey key = TKey::Other;
    char32_t character = 0;
    TShiftState shift;
};

// The view's cursor set, by the index the program gives each cursor.
enum class TCursorKind : std::uint8_t {
    ArrowW = 1,  // the normal arrow
    ArrowB = 2,
    RoTurn = 3,
    RoNWSE = 4,
    RoNESW = 5,
    HandOpen = 6,   // space bar held over the view
    HandClosed = 7, // panning
    RoNS = 8,
    RoEW = 9,
    BtNWSE = 10,
    BtNESW = 11,
    BtNS = 12,
    BtEW = 13,
    CrAll = 14,  // inside the placement
    CrNWSE = 15, // top-left or bottom-right handle
    CrNESW = 16, // top-right or bottom-left handle
    CrNS = 17,   // middle of the top or bottom edge
    CrEW = 18,   // middle of the left or right edge
};

// A view's client size in whole pixels.
struct TViewSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const TViewSize&, const TViewSize&) = default;
};

} // namespace velura
