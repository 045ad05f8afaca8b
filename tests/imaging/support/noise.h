// A bitmap of random ARGB words, the same for the same seed.
#pragma once

#include "imaging/bitmap.h"

#include <cstdint>
#include <random>

namespace velura::testing {

inline Bitmap Noise(int w, int h, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    Bitmap b(w, h);
    for (TAlphaColor& p : b.Pixels())
        p = rng();
    return b;
}

} // namespace velura::testing
