// Rounding half away from zero into a range of whole numbers without the library's round():
// the bakes round every texel's lookup and colour, and the call costs more than the rest of
// the arithmetic around it.
#pragma once

namespace velura {

// std::round(v) clamped to 0 .. limit (limit >= 0), as an int, NaN giving 0. Within the range
// round(v) is trunc(v) plus whether the rest reaches one half, and the rest v - trunc(v) is
// exact there, so the result is the library's to the bit. limit must be below 2^31 - 1.
constexpr int RoundedInto(double v, int limit) noexcept
{
    if (!(v >= 0.5))
        return 0;
    if (v >= static_cast<double>(limit) - 0.5)
        return limit;
    const int t = static_cast<int>(v);
    return v - static_cast<double>(t) >= 0.5 ? t + 1 : t;
}

} // namespace velura
