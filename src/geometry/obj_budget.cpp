/*
 * Finds the face line that takes an OBJ text past a face limit, from the counts CountRange left in
 * the segments, so at most one range is read again.
 */
#include "geometry/obj_budget.h"

#include "geometry/obj_text.h"
#include "geometry/text_words.h"

namespace velura::obj_detail {

std::size_t LineOverFaceLimit(std::string_view text, const std::vector<TRange>& ranges, std::uint64_t maxFaces)
{
    std::uint64_t total = 0;
    for (const TRange& range : ranges) {
        std::uint64_t inRange = 0;
        for (const TSegment& s : range.segments)
            inRange += s.faces;
        // With a limit of 10 and ranges of 6 and 5 faces, the second is scanned from a total of 6.
        if (total + inRange <= maxFaces) {
            total += inRange;
            continue;
        }
        TWords scratch;
        std::size_t found = NoLine;
        ForEachLine(text, range.begin, range.end, [&](std::string_view line, std::size_t offset) {
            if (Classify(line) == LineKind::Face) {
                const std::size_t words = CountWords(line, scratch);
                // Must match CountRange's count, or the scan could miss the line: "f 1 2 3 4" is
                // five words, two triangles.
                total += words > 3 ? words - 3 : 0;
                if (total > maxFaces) {
                    found = offset;
                    return false;
                }
            }
            return true;
        });
        return found;
    }
    return NoLine;
}

} // namespace velura::obj_detail
