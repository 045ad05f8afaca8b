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

// Uniform doubles in [0, 1), 53 random bits each, the n-th draw of a texel being a function
// of (seed, object, texel, n) only; or the three numbers of one occlusion sample from one
// draw.
class TOcclusionRandom {
public:
    TOcclusionRandom(std::uint64_t seed, std::uint64_t object, std::uint64_t texel) noexcept
        : key_(MixBits(seed ^ MixBits((object << 40) ^ texel)))
    {
    }
    double operator()() noexcept { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

    // The three numbers of a sample from one 64-bit draw: the angle r1 as one of AngleSteps
    // values k / AngleSteps (returned as k, so that its cosine and sine can be tabulated),
    // then r2 and r3 of 26 bits each. Neighbouring angles lie less than a depth-map cell apart
    // at the default radius, and 2^-26 is far below what a cell resolves.
    static constexpr int AngleBits = 12;
    static constexpr int AngleSteps = 1 << AngleBits;
    struct TSample {
        int angleStep;
        double r2, r3;
    };
    TSample Sample() noexcept
    {
        const std::uint64_t bits = Next();
        constexpr std::uint64_t low26 = (std::uint64_t{1} << 26) - 1;
        return {static_cast<int>(bits >> (64 - AngleBits)), static_cast<double>((bits >> 26) & low26) * 0x1.0p-26,
                static_cast<double>(bits & low26) * 0x1.0p-26};
    }

private:
    std::uint64_t Next() noexcept { return MixBits(key_ + ++counter_ * 0xD1B54A32D192ED03ull); }

    std::uint64_t key_;
    std::uint64_t counter_ = 0;
};

} // namespace velura
