/*
 * Turns the raw bytes of a model text into UTF-8 and supplies the line-level steps that follow.
 * DecodeText has to run first, and reading starts at the offset it returns, because a UTF-8 mark
 * stays in the string while UTF-16 text is replaced whole. Classify tests the very first
 * characters, so it needs a line that Trim has cleaned. Trim and LineAt return views, which last
 * only as long as the text they were cut from.
 */
#include "geometry/obj_text.h"

#include <cstdint>

namespace velura::obj_detail {

namespace {

// Does not check code: DecodeUTF16 has to screen out lone surrogates first. For example 0xE9 takes
// the two-byte branch and gives C3 A9.
void AppendUTF8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// UTF-16 after its byte-order mark, to UTF-8; unpaired surrogates become U+FFFD and an odd
// last byte is dropped.
std::string DecodeUTF16(std::string_view bytes, bool bigEndian)
{
    std::string out;
    out.reserve(bytes.size() / 2 + bytes.size() / 4);
    const auto unit = [&](std::size_t i) -> std::uint32_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (std::uint32_t{a} << 8 | b) : (std::uint32_t{b} << 8 | a);
    };
    const std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const std::uint32_t u = unit(2 * i);
        // The bound on i + 1 keeps a high surrogate in the last unit from reading past the end; it
        // falls through to the replacement below.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const std::uint32_t low = unit(2 * i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                AppendUTF8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // Only the unpaired unit is replaced; the one after it is decoded on its own in the next
        // round.
        AppendUTF8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
    }
    return out;
}

} // namespace

std::string_view Trim(std::string_view line) noexcept
{
    std::size_t begin = 0;
    std::size_t end = line.size();
    // Without the unsigned cast, UTF-8 bytes from 0x80 up could be negative and be trimmed as
    // blanks.
    while (begin < end && static_cast<unsigned char>(line[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(line[end - 1]) <= 32)
        --end;
    return line.substr(begin, end - begin);
}

bool HasUTF16Mark(std::string_view text) noexcept
{
    return text.size() >= 2 && (text.substr(0, 2) == "\xFE\xFF" || text.substr(0, 2) == "\xFF\xFE");
}

std::size_t UTF8MarkLength(std::string_view text) noexcept
{
    return text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
}

std::size_t DecodeText(std::string& text)
{
    if (const std::size_t mark = UTF8MarkLength(text))
        return mark;
    if (HasUTF16Mark(text)) {
        const bool bigEndian = text[0] == '\xFE';
        // The view points into text itself, which works because the result is built in a separate
        // string and assigned afterwards.
        text = DecodeUTF16(std::string_view(text).substr(2), bigEndian);
    }
    return 0;
}

std::size_t NextLineStart(std::string_view text, std::size_t pos) noexcept
{
    // pos must be at least 1, since the subtraction wraps at 0. If pos falls between CR and LF, q
    // lands on the CR and the pair is still taken as one break: in "a\r\nb", pos 2 gives 3.
    std::size_t q = pos - 1; // a break just before pos starts a line at pos
    while (q < text.size() && text[q] != '\n' && text[q] != '\r')
        ++q;
    if (q >= text.size())
        return text.size();
    if (text[q] == '\r' && q + 1 < text.size() && text[q + 1] == '\n')
        return q + 2;
    return q + 1;
}

std::size_t CountWords(std::string_view line, TWords& scratch)
{
    std::size_t count = 0;
    bool inWord = false;
    for (const char c : line) {
        if (c == '\0')
            break;
        // A quoted word may hold spaces, so the count so far is dropped and the whole line is
        // split; scratch is overwritten only in this case.
        if (c == '"') {
            SplitWords(line, ' ', scratch);
            return scratch.size();
        }
        const bool blank = static_cast<unsigned char>(c) <= 32;
        // Adds one at each step from blank to non-blank, so "f 1 2" counts 3.
        count += !blank && !inWord;
        inWord = !blank;
    }
    return count;
}

LineKind Classify(std::string_view line) noexcept
{
    if (line.empty())
        return LineKind::Other;
    switch (line[0]) {
    case 'f':
        return LineKind::Face;
    case 'v':
        if (line.size() < 2)
            return LineKind::Other;
        if (line[1] == ' ')
            return LineKind::Position;
        if (line[1] == 't')
            return LineKind::TexCoord;
        if (line[1] == 'n')
            return LineKind::Normal;
        return LineKind::Other;
    case 'u':
        // The space is part of the prefix, so a trimmed "usemtl" without a name is Other.
        return StartsWith(line, "usemtl ") ? LineKind::UseMtl : LineKind::Other;
    case 'm':
        return StartsWith(line, "mtllib ") ? LineKind::MtlLib : LineKind::Other;
    default:
        return LineKind::Other;
    }
}

std::string_view LineAt(std::string_view text, std::size_t offset)
{
    // An offset equal to the text's size gives an empty line; a larger one, such as NoLine, makes
    // substr throw.
    std::size_t q = offset;
    while (q < text.size() && text[q] != '\n' && text[q] != '\r')
        ++q;
    return Trim(text.substr(offset, q - offset));
}

} // namespace velura::obj_detail
