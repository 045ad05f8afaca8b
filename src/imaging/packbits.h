// PackBits, the byte-oriented run-length code of PSD and TIFF rows: an encoder that turns
// runs of 4 to 128 equal bytes into run packets and everything else into literal packets of
// at most 128 bytes, and a decoder that never writes past its row nor reads past its data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velura {

// The most bytes PackBitsEncode can write for a row of n bytes.
constexpr std::size_t PackBitsMaxEncodedSize(std::size_t n) { return n + (n + 127) / 128 + 1; }

// Encodes one row into out, which must hold PackBitsMaxEncodedSize(row.size()) bytes;
// returns the number of bytes written. Thread-safe; no allocation.
std::size_t PackBitsEncode(std::span<const std::uint8_t> row, std::uint8_t* out);
// The same into a new vector.
std::vector<std::uint8_t> PackBitsEncode(std::span<const std::uint8_t> row);

// Decodes packed into row and returns the number of row bytes written. Decoding stops at the
// row's end (a packet crossing it is cut) or at the end of the data (a packet missing its
// bytes gives what is there); header byte 128 is a no-op. Bytes not reached keep their value.
std::size_t PackBitsDecode(std::span<const std::uint8_t> packed, std::span<std::uint8_t> row);

} // namespace velura
