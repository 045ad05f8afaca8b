// Raw DEFLATE streams made one by one, joined into one: each but the last made to go on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velura {

// Where a raw DEFLATE stream's blocks end, as bit offsets from its first byte (bit 0 the
// least significant bit of the first byte, as DEFLATE packs its bits).
struct DeflateBlockEnd {
    std::size_t finalHeaderBit = 0; // the final-block bit of the last block's header
    std::size_t endBit = 0;         // just past the last block
};

// Walks the blocks of a complete raw DEFLATE stream of size bytes: every header, code table
// and symbol, up to the end of the block that carries the final bit, without writing what
// the stream holds. False, and nothing set, unless the stream is well formed all through
// that block within its size, reaches back no further than its own bytes, and holds exactly
// expectedBytes uncompressed bytes; true with where its last block starts and ends otherwise.
bool WalkDeflateBlocks(const std::uint8_t* stream, std::size_t size, std::size_t expectedBytes,
                       DeflateBlockEnd& end);

// Room a stream needs past its own bytes to be made to go on.
inline constexpr std::size_t DeflateGoOnBytes = 5;

// Makes a complete stream whose blocks end where `end` says (from WalkDeflateBlocks) go on
// after its last block: that block's final bit cleared, the bits past it zeroed, and an empty
// stored block put after it, which ends on a byte boundary, as a sync flush ends. Another
// stream can then follow it byte for byte, and the two read as one stream that holds both
// streams' bytes. The stream's new size, at most its old size + DeflateGoOnBytes; the buffer
// must have that room.
std::size_t MakeDeflateGoOn(std::uint8_t* stream, const DeflateBlockEnd& end);

} // namespace velura
