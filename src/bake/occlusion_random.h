// The random numbers of ambient occlusion: a counter-based generator keyed by the seed, the
// object and the texel, so that a texel's samples are the same whichever thread draws them
// and in whatever order the texels are visited.
#pragma once

#include <cstdint>

namespace velura {

// The SplitMix64 finaliser: a bijection of 64-bit words that mixes every bit into every bit.
constexpr std::uint64_t MixBits(std::uint64_t z) noexcept
{
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Uniform doubles in [0, 1), 53 random bits each (or one of 4096 steps for an angle), the
// n-th draw of a texel being a function of (seed, object, texel, n) only.
class TOcclusionRandom {
public:
    TOcclusionRandom(std::uint64_t seed, std::uint64_t object, std::uint64_t texel) noexcept
        : key_(MixBits(seed ^ MixBits((object << 40) ^ texel)))
    {
    }
    double operator()() noexcept { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    // A draw from the AngleSteps values k / AngleSteps of [0, 1), returned as k: the angle of
    // a sample around its texel, fine enough that neighbouring angles lie less than a
    // depth-map cell apart at the default radius, and few enough to tabulate.
    static constexpr int AngleBits = 12;
    static constexpr int AngleSteps = 1 << AngleBits;
    int AngleStep() noexcept { return static_cast<int>(Next() >> (64 - AngleBits)); }

private:
    std::uint64_t Next() noexcept { return MixBits(key_ + ++counter_ * 0xD1B54A32D192ED03ull); }

    std::uint64_t key_;
    std::uint64_t counter_ = 0;
};

} // namespace velura
