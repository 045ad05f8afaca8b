// The text of OBJ and MTL files: byte-order marks, lines and their kinds.
#pragma once

#include "geometry/text_words.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace velura::obj_detail {

inline constexpr std::size_t NoLine = std::numeric_limits<std::size_t>::max();

inline bool StartsWith(std::string_view text, std::string_view prefix) noexcept
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The line without its blanks of code 0..32 at either end.
std::string_view Trim(std::string_view line) noexcept;

// The text after its byte-order mark, UTF-16 decoded; without a mark the bytes as they are.
// Returns the offset at which the text starts in the (possibly replaced) string.
std::size_t DecodeText(std::string& text);
// Whether the text starts with a UTF-16 byte-order mark, which DecodeText replaces the text
// for; otherwise DecodeText only skips the UTF-8 mark, whose length this is (0 or 3).
bool HasUTF16Mark(std::string_view text) noexcept;
std::size_t UTF8MarkLength(std::string_view text) noexcept;

// The first line start at or after pos (a line ends at CR LF, LF or CR).
std::size_t NextLineStart(std::string_view text, std::size_t pos) noexcept;

// Finds line ends in [begin, end) with memchr. The next LF and the next CR are each looked
// up only once the scan has passed the previous one, so CR-only text and very long lines
// stay linear.
class TLineEnds {
public:
    TLineEnds(std::string_view text, std::size_t end) noexcept : text_(text), end_(end) {}
    // The first CR or LF at or after pos, or end.
    std::size_t Next(std::size_t pos) noexcept
    {
        if (lf_ < pos || lf_ == Unknown)
            lf_ = Find('\n', pos);
        if (cr_ < pos || cr_ == Unknown)
            cr_ = Find('\r', pos);
        return std::min(lf_, cr_);
    }

private:
    static constexpr std::size_t Unknown = NoLine;
    std::size_t Find(char c, std::size_t pos) const noexcept
    {
        const void* hit = std::memchr(text_.data() + pos, c, end_ - pos);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data()) : end_;
    }
    std::string_view text_;
    std::size_t end_;
    std::size_t lf_ = Unknown, cr_ = Unknown;
};

// Calls f(line, offset) for every line of [begin, end), cleaned (blanks of code 0..32
// trimmed; tabs were already turned into spaces); offset is where the raw line starts.
// f returns false to stop.
template <class F>
void ForEachLine(std::string_view text, std::size_t begin, std::size_t end, F&& f)
{
    TLineEnds ends(text, end);
    std::size_t pos = begin;
    while (pos < end) {
        const std::size_t q = ends.Next(pos);
        if (!f(Trim(text.substr(pos, q - pos)), pos))
            return;
        if (q >= end)
            return;
        pos = (text[q] == '\r' && q + 1 < end && text[q + 1] == '\n') ? q + 2 : q + 1;
    }
}

// Word count of a line split at spaces, without building the words where no quote can
// change the count.
std::size_t CountWords(std::string_view line, TWords& scratch);

enum class LineKind { Other, MtlLib, UseMtl, Position, TexCoord, Normal, Face };

LineKind Classify(std::string_view line) noexcept;

// The line that starts at offset, cleaned, for the warning.
std::string_view LineAt(std::string_view text, std::size_t offset);

} // namespace velura::obj_detail
