// Progress units of the face-walking stages.
#include "bake/stage_control.h"

namespace velura {

float StageUnits(float base, int i, std::size_t k, std::size_t c) noexcept
{
    return static_cast<float>(base + (i + static_cast<double>(k + 1) / static_cast<double>(c)) * 100);
}

float StageEndUnits(float base, std::size_t count) noexcept
{
    return static_cast<float>(base + static_cast<double>(count) * 100);
}

} // namespace velura
