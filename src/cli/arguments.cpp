// UTF-8 with stray bytes kept as lone surrogates.
#include "cli/arguments.h"

#include <cstdint>

namespace velura::cli {

namespace {

// Turns command-line bytes into Qt text and back so that bytes which are not UTF-8 survive the
// round trip. Decoding is strict and never yields a surrogate from well-formed input, so a lone
// unit from 0xDC80 to 0xDCFF can stand for one stray byte, and encoding turns it back into that
// byte.
constexpr char16_t StrayBase = 0xDC00; // + the byte, 0x80 to 0xFF

// The length of the well-formed UTF-8 sequence at the start of bytes and its code point,
// or 0 when the first byte does not start one.
std::size_t DecodeOne(std::string_view bytes, char32_t& code)
{
    const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    // Read without a size check: bytes must not be empty, which the loop in ArgumentText ensures.
    const std::uint8_t first = b(0);
    std::size_t length = 0;
    char32_t min = 0;
    if (first < 0x80) {
        code = first;
        // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only begin overlong
        // forms, so they all fall through to 0.
        return 1;
    } else if (first >= 0xC2 && first <= 0xDF) {
        length = 2, code = first & 0x1Fu, min = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3, code = first & 0x0Fu, min = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4, code = first & 0x07u, min = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((b(i) & 0xC0u) != 0x80u)
            return 0;
        // Each continuation byte adds six bits: C3 A9 gives 0x03, then 0x03 << 6 | 0x29 = 0xE9.
        code = (code << 6) | (b(i) & 0x3Fu);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are no UTF-8.
    if (code < min || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return length;
}

// Expects c to be no surrogate and at most 0x10FFFF; ArgumentBytes sorts surrogates out before
// calling.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

QString ArgumentText(std::string_view bytes)
{
    std::u32string codes;
    codes.reserve(bytes.size());
    while (!bytes.empty()) {
        char32_t code = 0;
        std::size_t used = DecodeOne(bytes, code);
        if (used == 0) {
            // Bytes below 0x80 always decode, so the sum stays within 0xDC80 to 0xDCFF. Only one
            // byte is consumed, so decoding resumes at the very next one.
            code = StrayBase + static_cast<std::uint8_t>(bytes[0]);
            used = 1;
        }
        codes += code;
        bytes.remove_prefix(used);
    }
    return QString::fromStdU32String(codes);
}

std::string ArgumentBytes(const QString& text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    const std::u16string units = text.toStdU16String();
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Skipping the low half
            // afterwards keeps it from being taken for a stray byte.
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
            ++i;
        } else if (u >= StrayBase + 0x80 && u <= StrayBase + 0xFF) {
            out += static_cast<char>(u - StrayBase);
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD); // a lone surrogate from elsewhere: no byte to restore
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

QStringList ArgumentTexts(const std::vector<std::string>& arguments)
{
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(arguments.size()));
    for (const std::string& a : arguments)
        texts.push_back(ArgumentText(a));
    return texts;
}

} // namespace velura::cli
