// A DEFLATE coder for bytes that are nearly all runs, as the filtered rows of a mostly blank
// texture are, at a small fraction of a general compressor's cost on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velura {

// Raw DEFLATE of size bytes as one block of codes made for them (or stored blocks, should
// those be smaller), appended to out. Its matches reach back to a few places only: 1 and 4
// bytes (a run of one byte, of one pixel), row and 2 * row bytes (the same bytes one and two
// rows above; row 0 for none), and the last two places where the next four bytes were seen;
// the longest match of those is taken, so that a long run costs a few compares a match where
// a general compressor hashes every byte of it. With last the stream ends with its final
// block; otherwise with an empty stored block (a sync flush), on a byte boundary, so that
// another stream can follow it. At most size + size / 65535 * 5 + 300 bytes.
void DeflateRuns(const std::uint8_t* data, std::size_t size, std::size_t row, bool last, std::vector<std::uint8_t>& out);

} // namespace velura
