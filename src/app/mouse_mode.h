// The mouse mode shared by the side view and the 3D preview: which kind of drag the held
// button started. The view that took the press keeps the mouse until the release.
#pragma once

#include <cstdint>

namespace velura {

// 0 none, 1 right button on the side view (its pop-up menu is open), 2 dragging a placement,
// 3 panning the side view, 4 dragging in the preview.
enum : std::int32_t { MouseNone = 0, MouseMenu = 1, MouseDrag = 2, MousePan = 3, MousePreview = 4 };

} // namespace velura
