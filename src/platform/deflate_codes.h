// The length and distance codes of DEFLATE, shared by its coders and its block walker.
#pragma once

#include <array>
#include <cstdint>

namespace velura::deflate {

inline constexpr unsigned MaxCodeBits = 15;
inline constexpr unsigned MaxMatch = 258;
inline constexpr unsigned MinMatch = 3;
inline constexpr unsigned EndOfBlock = 256;
inline constexpr unsigned FirstLengthSymbol = 257;

// Symbol 257 + i stands for lengths LengthBase[i] .. + 2^LengthExtra[i] - 1.
inline constexpr std::array<std::uint16_t, 29> LengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr std::array<std::uint8_t, 29> LengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Distance symbol i stands for distances DistanceBase[i] .. + 2^DistanceExtra[i] - 1.
inline constexpr std::array<std::uint16_t, 30> DistanceBase = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                                               33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr std::array<std::uint8_t, 30> DistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                               6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a block with dynamic codes gives the lengths of its code-length code.
inline constexpr std::array<std::uint8_t, 19> CodeLengthOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                                                 11, 4,  12, 3, 13, 2, 14, 1, 15};

} // namespace velura::deflate
