// The sweeps of the OBJ reader over line ranges of the text: the first counts what each range
// holds, a short sequential step resolves materials, objects and where every range's faces
// go, the second reads the entries, the third builds the faces. The second and third sweeps
// run over parts of the ranges, so that every core has some of the lines that each reads.
#pragma once

#include "geometry/dbl3d.h"
#include "geometry/model.h"
#include "geometry/mtl_reader.h"
#include "geometry/obj_text.h"
#include "platform/block_pool.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velura::obj_detail {

// Faces of one range that go to one object: those before the range's first usemtl line,
// then those after each usemtl line.
struct TSegment {
    std::string_view useMtlLine; // empty for the first segment of a range
    std::uint64_t faces = 0;
    std::int64_t object = -1; // -1: the object current before the line stays
    std::size_t firstFace = 0;
};

// A part of a range, of lines from one line start to another, with what the range counted
// before it, so that a sweep over the part starts where one over the whole range would be.
struct TPart {
    std::size_t begin = 0, end = 0;
    std::size_t positions = 0, texCoords = 0, normals = 0; // entries of the range before the part
    std::size_t segment = 0;   // the segment of the range the part starts in
    std::uint64_t faces = 0;   // that segment's faces before the part
    bool hasEntries = false, hasFaces = false;
    std::size_t failedLine = NoLine; // offset of the part's first entry line with too few words
};

struct TRange {
    std::size_t begin = 0, end = 0;
    std::size_t positions = 0, texCoords = 0, normals = 0; // entries read in the range
    std::size_t positionBase = 0, texCoordBase = 0, normalBase = 0;
    std::vector<std::string_view> mtlLibLines;
    std::vector<TSegment> segments;
    std::vector<TPart> parts; // in order, together the whole range
};

// The range size for a text of textBytes read on `threads` threads: about four ranges a
// thread, so that a sweep waits little for its slowest range, but no range under 32 KiB, where
// a range's own costs outweigh its lines, nor over 1 MiB.
std::size_t OBJRangeBytes(std::size_t textBytes, std::size_t threads) noexcept;

// The text cut into ranges of about chunkBytes, each starting at a line start.
std::vector<TRange> CutIntoRanges(std::string_view text, std::size_t chunkBytes);

// First sweep over one range: tabs become spaces, entries and faces are counted, and the range
// is cut into parts of about partBytes. data is where text lies, writable.
void CountRange(char* data, std::string_view text, TRange& range, std::size_t partBytes);

// The entries in the order read, in kept blocks that are not cleared: every entry is written
// before a face reads it, since a read whose entry sweep stopped at a bad line reads no face.
struct TEntryLists {
    TBlockArray<TDbl3D> positions;
    TBlockArray<TDbl2D> texCoords;
    TBlockArray<TDbl3D> normals;
};

// Second sweep: the entries of one part of a range into their places in the lists.
void ReadEntries(std::string_view text, const TRange& range, TPart& part, TEntryLists& lists);

// Third sweep: the faces of one part of a range into the objects' face arrays.
void ReadFaces(std::string_view text, const TRange& range, const TPart& part, const TEntryLists& lists,
               TOBJStates& model);

// The material table after every mtllib line: only the last one whose file can be read
// counts, because each read starts from an empty table.
void ReadMaterials(const std::vector<TRange>& ranges, const TMTLSource& mtl, TMaterialTable& materials);

// Objects of the usemtl lines in order of first use, and where each range's faces go.
// Returns the face count of every object.
std::vector<std::uint64_t> PlaceFaces(std::vector<TRange>& ranges, const TMaterialTable& materials,
                                      std::vector<std::string>& objectNames, std::size_t& namesCut);

} // namespace velura::obj_detail
