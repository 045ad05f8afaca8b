// TGA codec: the reader (true colour, raw or run-length encoded, any of the four origins,
// the extension area found through the footer) and the writer (32-bit raw or 24-bit RLE,
// with extension area and footer), both on bytes in memory, and thin file functions.
#include "imaging/tga.h"

#include "imaging/byte_reader.h"
#include "imaging/image_limits.h"
#include "platform/file_error.h"
#include "platform/files.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace velura {

void TTGAParamsVals::ResetInfo()
{
    fTGA_Descriptor.clear();
    fTGA_Author.clear();
    fTGA_ImageName.clear();
}

namespace {

constexpr std::size_t HeaderSize = 18;
constexpr std::size_t FooterSize = 26;
constexpr std::size_t ExtensionSize = 495;
constexpr std::string_view Signature = "TRUEVISION-XFILE.";
constexpr std::size_t SignatureField = 18;
constexpr std::size_t MaxFileBytes = std::size_t{1} << 30;
constexpr int MaxSide = 65535;

// Offsets inside the extension area.
constexpr std::size_t ExtAuthor = 2;
constexpr std::size_t ExtTextField = 41;
constexpr std::size_t ExtAuthorMaxChars = 40;
constexpr std::size_t ExtTimeStamp = 367;
constexpr std::size_t ExtJobName = 379;
constexpr std::size_t ExtKeyColor = 470;
constexpr std::size_t ExtAspect = 474;
constexpr std::size_t ExtGamma = 478;
constexpr std::uint16_t RatioDenominator = 10000;

constexpr std::uint8_t TypeRaw = 2;
constexpr std::uint8_t TypeRle = 10;
constexpr std::uint8_t DescTopFirst = 0x20;
constexpr std::uint8_t DescRightToLeft = 0x10;
constexpr std::uint8_t DescAlphaBits8 = 0x08;

struct Header {
    std::uint8_t idLength = 0;
    std::uint8_t colorMapType = 0;
    std::uint8_t imageType = 0;
    std::uint16_t colorMapLength = 0;
    std::uint8_t colorMapEntryBits = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t depth = 0;
    std::uint8_t descriptor = 0;
};

Header ReadHeader(ByteReader& in)
{
    Header h;
    h.idLength = in.U8();
    h.colorMapType = in.U8();
    h.imageType = in.U8();
    in.Skip(2); // first colour-map entry
    h.colorMapLength = in.U16LE();
    h.colorMapEntryBits = in.U8();
    in.Skip(4); // X and Y origin
    h.width = in.U16LE();
    h.height = in.U16LE();
    h.depth = in.U8();
    h.descriptor = in.U8();
    return h;
}

inline TAlphaColor Pack(const std::uint8_t* p, int bytesPerPixel)
{
    const TAlphaColor alpha = bytesPerPixel == 4 ? p[3] : 0xFFu;
    return (alpha << 24) | (TAlphaColor{p[2]} << 16) | (TAlphaColor{p[1]} << 8) | TAlphaColor{p[0]};
}

std::string AsText(std::span<const std::uint8_t> bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// A zero-terminated field: the characters before the first zero, or the whole field.
std::string FieldText(std::span<const std::uint8_t> field)
{
    const auto zero = std::find(field.begin(), field.end(), std::uint8_t{0});
    return AsText(field.first(static_cast<std::size_t>(zero - field.begin())));
}

std::uint16_t U16At(std::span<const std::uint8_t> area, std::size_t offset)
{
    return static_cast<std::uint16_t>(area[offset] | (area[offset + 1] << 8));
}

std::string Latin1ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Characters beyond Latin-1 become '?'; a byte that starts no valid UTF-8 sequence is taken
// as the Latin-1 character it already is.
std::string Utf8ToLatin1(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto continuation = [&](std::size_t i, std::size_t n) {
        if (i + n > text.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((at(i + k) & 0xC0) != 0x80)
                return false;
        return true;
    };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = at(i);
        std::size_t length = 0;
        if ((c & 0xE0) == 0xC0)
            length = 2;
        else if ((c & 0xF0) == 0xE0)
            length = 3;
        else if ((c & 0xF8) == 0xF0)
            length = 4;
        if (c < 0x80 || length == 0 || !continuation(i, length)) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        const unsigned codePoint = length == 2 ? ((c & 0x1Fu) << 6) | (at(i + 1) & 0x3Fu) : 0x100u;
        out += codePoint <= 0xFF ? static_cast<char>(codePoint) : '?';
        i += length;
    }
    return out;
}

TGATimeStamp Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    TGATimeStamp t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    return t;
}

void SetReadDefaults(TTGAParamsVals& params)
{
    params.fTGA_Author.clear();
    params.fTGA_ImageName.clear();
    params.fTGA_Date = Today();
    params.fTGA_Background = TRGB{};
    params.fTGA_AspectRatio = 1.0;
    params.fTGA_Gamma = 2.2;
}

// A time stamp outside the field ranges, or a day the calendar does not have, is ignored.
std::optional<TGATimeStamp> TimeStampAt(std::span<const std::uint8_t> area)
{
    TGATimeStamp t;
    t.month = U16At(area, ExtTimeStamp);
    t.day = U16At(area, ExtTimeStamp + 2);
    t.year = U16At(area, ExtTimeStamp + 4);
    t.hour = U16At(area, ExtTimeStamp + 6);
    t.minute = U16At(area, ExtTimeStamp + 8);
    t.second = U16At(area, ExtTimeStamp + 10);
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.year < 1 || t.year > 2499 || t.hour >= 24
        || t.minute >= 60 || t.second >= 60)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{t.year}, std::chrono::month{static_cast<unsigned>(t.month)},
                                           std::chrono::day{static_cast<unsigned>(t.day)}};
    if (!date.ok())
        return std::nullopt;
    return t;
}

std::optional<double> RatioAt(std::span<const std::uint8_t> area, std::size_t offset)
{
    const std::uint16_t numerator = U16At(area, offset);
    const std::uint16_t denominator = U16At(area, offset + 2);
    if (numerator == 0 || denominator == 0)
        return std::nullopt;
    return static_cast<double>(numerator) / static_cast<double>(denominator);
}

// The extension area, when the footer points at one. An offset of 0 is the format's own "no
// extension area"; one inside the header, or one whose 495 bytes would run into the footer or
// past the end, cannot hold one either. Reading such bytes as an area would hand back a
// nonsense author that then travels into every file saved from the bitmap.
void ReadExtensionArea(std::string_view bytes, TTGAParamsVals& params)
{
    if (bytes.size() < FooterSize)
        return;
    ByteReader in(bytes);
    const std::size_t footerStart = bytes.size() - FooterSize;
    in.Seek(footerStart);
    const std::uint32_t offset = in.U32LE();
    in.Skip(4); // developer directory
    if (FieldText(in.Bytes(SignatureField)) != Signature)
        return;
    if (offset < HeaderSize || std::uint64_t{offset} + ExtensionSize > footerStart)
        return;
    in.Seek(offset);
    const auto area = in.Bytes(ExtensionSize);
    params.fTGA_Author = FieldText(area.subspan(ExtAuthor, ExtTextField));
    params.fTGA_ImageName = FieldText(area.subspan(ExtJobName, ExtTextField));
    if (const auto stamp = TimeStampAt(area))
        params.fTGA_Date = *stamp;
    params.fTGA_Background.r = area[ExtKeyColor + 1];
    params.fTGA_Background.g = area[ExtKeyColor + 2];
    params.fTGA_Background.b = area[ExtKeyColor + 3];
    if (const auto aspect = RatioAt(area, ExtAspect))
        params.fTGA_AspectRatio = *aspect;
    if (const auto gamma = RatioAt(area, ExtGamma))
        params.fTGA_Gamma = *gamma;
}

// Raw pixels straight into their bitmap rows; each row is independent.
void ConvertRaw(std::span<const std::uint8_t> data, int bytesPerPixel, bool topFirst, bool rightToLeft, Bitmap& image)
{
    const int width = image.Width();
    const int height = image.Height();
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel);
    tbb::parallel_for(tbb::blocked_range<int>(0, height), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y) {
            const int fileRow = topFirst ? y : height - 1 - y;
            const std::uint8_t* src = data.data() + static_cast<std::size_t>(fileRow) * rowBytes;
            TAlphaColor* dst = image.Row(y);
            if (bytesPerPixel == 4) {
                for (int x = 0; x < width; ++x)
                    dst[x] = Pack(src + 4 * static_cast<std::size_t>(x), 4);
            } else {
                for (int x = 0; x < width; ++x)
                    dst[x] = Pack(src + 3 * static_cast<std::size_t>(x), 3);
            }
            if (rightToLeft)
                std::reverse(dst, dst + width);
        }
    });
}

// Packets run on across row ends (what is left of a packet at a row's end starts the next
// row), so the image is one stream of width x height pixels in file order. What a packet holds
// beyond the last pixel is never read. Throws ReadPastEnd when the data ends first.
void DecodeRle(ByteReader& in, int bytesPerPixel, Bitmap& image)
{
    TAlphaColor* out = image.Pixels().data();
    const std::size_t total = image.Pixels().size();
    const auto bpp = static_cast<std::size_t>(bytesPerPixel);
    std::size_t done = 0;
    while (done < total) {
        const std::uint8_t head = in.U8();
        const std::size_t count = std::min<std::size_t>((head & 0x7Fu) + 1u, total - done);
        if (head & 0x80u) {
            std::fill_n(out + done, count, Pack(in.Bytes(bpp).data(), bytesPerPixel));
        } else {
            const std::uint8_t* src = in.Bytes(count * bpp).data();
            for (std::size_t i = 0; i < count; ++i)
                out[done + i] = Pack(src + i * bpp, bytesPerPixel);
        }
        done += count;
    }
}

// Turns rows stored in file order into top-to-bottom, left-to-right order.
void Orient(bool topFirst, bool rightToLeft, Bitmap& image)
{
    if (topFirst && !rightToLeft)
        return;
    const int width = image.Width();
    const int height = image.Height();
    tbb::parallel_for(tbb::blocked_range<int>(0, (height + 1) / 2), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y) {
            TAlphaColor* upper = image.Row(y);
            TAlphaColor* lower = image.Row(height - 1 - y);
            if (!topFirst && upper != lower)
                std::swap_ranges(upper, upper + width, lower);
            if (rightToLeft) {
                std::reverse(upper, upper + width);
                if (upper != lower)
                    std::reverse(lower, lower + width);
            }
        }
    });
}

// The pixels of an accepted file, or nothing for a file the reader does not accept. Sizes
// are checked against what the data can hold before the bitmap is allocated.
std::optional<Bitmap> DecodeImage(std::string_view bytes, TTGAParamsVals& params)
{
    ByteReader in(bytes);
    const Header h = ReadHeader(in);
    if ((h.imageType != TypeRaw && h.imageType != TypeRle) || (h.depth != 24 && h.depth != 32))
        return std::nullopt;
    params.fTGA_Descriptor = AsText(in.Bytes(h.idLength));
    params.fTGA_Compressed = h.imageType == TypeRle;
    params.fWidth = params.fOriginalWidth = h.width;
    params.fHeight = params.fOriginalHeight = h.height;
    params.fBitsPerSample = 8;
    params.fSamplesPerPixel = h.depth / 8;
    if (!ImageSizeAllowed(h.width, h.height))
        return std::nullopt;
    // Colour-map data ahead of true-colour pixels belongs to no pixel.
    if (h.colorMapType == 1)
        in.Skip(std::size_t{h.colorMapLength} * ((std::size_t{h.colorMapEntryBits} + 7) / 8));

    const int bytesPerPixel = h.depth / 8;
    const std::uint64_t pixels = std::uint64_t{h.width} * h.height;
    // A run-length packet stands for at most 128 pixels, so fewer bytes than this cannot
    // encode the image.
    const std::uint64_t leastBytes =
        h.imageType == TypeRaw ? pixels * bytesPerPixel : (pixels + 127) / 128 * (1 + bytesPerPixel);
    if (in.Remaining() < leastBytes)
        return std::nullopt;

    const bool topFirst = (h.descriptor & DescTopFirst) != 0;
    const bool rightToLeft = (h.descriptor & DescRightToLeft) != 0;
    Bitmap image(h.width, h.height);
    if (h.imageType == TypeRaw) {
        ConvertRaw(in.Bytes(static_cast<std::size_t>(leastBytes)), bytesPerPixel, topFirst, rightToLeft, image);
    } else {
        DecodeRle(in, bytesPerPixel, image);
        Orient(topFirst, rightToLeft, image);
    }
    return image;
}

void PutU16(std::string& out, std::size_t at, std::uint16_t v)
{
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>(v >> 8);
}

void AppendU16(std::string& out, std::uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void AppendU32(std::string& out, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}

// trunc(value) x 10000 kept to 16 bits; a value that does not fit a 64-bit integer gives 0.
std::uint16_t RatioNumerator(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > 1e15)
        return 0;
    const auto whole = static_cast<std::int64_t>(std::trunc(value));
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(whole * RatioDenominator) & 0xFFFFu);
}

std::string ExtensionArea(const TTGAParamsVals& params)
{
    std::string area(ExtensionSize, '\0');
    PutU16(area, 0, static_cast<std::uint16_t>(ExtensionSize));
    area.replace(ExtAuthor, std::min(params.fTGA_Author.size(), ExtAuthorMaxChars), params.fTGA_Author, 0,
                 ExtAuthorMaxChars);
    const TGATimeStamp& t = params.fTGA_Date;
    const int stamp[] = {t.month, t.day, t.year, t.hour, t.minute, t.second};
    for (std::size_t i = 0; i < std::size(stamp); ++i)
        PutU16(area, ExtTimeStamp + 2 * i, static_cast<std::uint16_t>(stamp[i]));
    area.replace(ExtJobName, std::min(params.fTGA_ImageName.size(), ExtTextField - 1), params.fTGA_ImageName, 0,
                 ExtTextField - 1);
    area[ExtKeyColor + 1] = static_cast<char>(params.fTGA_Background.r);
    area[ExtKeyColor + 2] = static_cast<char>(params.fTGA_Background.g);
    area[ExtKeyColor + 3] = static_cast<char>(params.fTGA_Background.b);
    PutU16(area, ExtAspect, RatioNumerator(params.fTGA_AspectRatio));
    PutU16(area, ExtAspect + 2, RatioDenominator);
    PutU16(area, ExtGamma, RatioNumerator(params.fTGA_Gamma));
    PutU16(area, ExtGamma + 2, RatioDenominator);
    return area;
}

inline char* PutBgr(char* out, TAlphaColor c)
{
    out[0] = static_cast<char>(c & 0xFF);
    out[1] = static_cast<char>((c >> 8) & 0xFF);
    out[2] = static_cast<char>((c >> 16) & 0xFF);
    return out + 3;
}

inline bool SameColour(TAlphaColor a, TAlphaColor b) { return ((a ^ b) & 0x00FFFFFFu) == 0; }

// Every packet takes one header byte and at most three bytes a pixel, so a row never needs
// more than this.
inline std::size_t RleRowBound(int width) { return 4 * static_cast<std::size_t>(width); }

// One row by itself, so no packet crosses a row: a run of 2 to 128 equal colours becomes a
// run packet; otherwise a raw packet gathers pixels while each differs from the next, up to
// 127, and takes the row's last pixel too when it reaches it (so only a raw packet that ends
// its row can hold 128). Writes at most RleRowBound(width) bytes; returns their end.
char* EncodeRleRow(const TAlphaColor* row, int width, char* out)
{
    const int last = width - 1;
    int x = 0;
    while (x < width) {
        int run = 1;
        while (x + run < width && run < 128 && SameColour(row[x + run], row[x]))
            ++run;
        if (run >= 2) {
            *out++ = static_cast<char>(0x80 | (run - 1));
            out = PutBgr(out, row[x]);
            x += run;
            continue;
        }
        int i = x;
        int count = 0;
        while (i < last && !SameColour(row[i], row[i + 1]) && count < 127) {
            ++count;
            ++i;
        }
        if (i == last)
            ++count;
        *out++ = static_cast<char>(count - 1);
        for (int k = x; k < x + count; ++k)
            out = PutBgr(out, row[k]);
        x += count;
    }
    return out;
}

void AppendRaw32(const Bitmap& bitmap, std::string& out)
{
    const std::size_t start = out.size();
    const std::size_t rowBytes = bitmap.Pitch();
    out.resize(start + rowBytes * static_cast<std::size_t>(bitmap.Height()));
    char* base = out.data() + start;
    tbb::parallel_for(tbb::blocked_range<int>(0, bitmap.Height()), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y) {
            const TAlphaColor* src = bitmap.Row(y);
            auto* dst = reinterpret_cast<unsigned char*>(base + static_cast<std::size_t>(y) * rowBytes);
            for (int x = 0; x < bitmap.Width(); ++x) {
                const TAlphaColor c = src[x];
                dst[4 * x] = static_cast<unsigned char>(c);
                dst[4 * x + 1] = static_cast<unsigned char>(c >> 8);
                dst[4 * x + 2] = static_cast<unsigned char>(c >> 16);
                dst[4 * x + 3] = static_cast<unsigned char>(c >> 24);
            }
        }
    });
}

// Rows are encoded side by side into slots of the largest size a row can take, then packed
// together in row order.
void AppendRle24(const Bitmap& bitmap, std::string& out)
{
    const auto height = static_cast<std::size_t>(bitmap.Height());
    const std::size_t slot = RleRowBound(bitmap.Width());
    // Left uninitialised: each slot is written before it is read, by the thread that fills it.
    const std::unique_ptr<char[]> slab(new char[slot * height]);
    std::vector<std::size_t> sizes(height);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, height), [&](const tbb::blocked_range<std::size_t>& rows) {
        for (std::size_t y = rows.begin(); y != rows.end(); ++y) {
            char* begin = slab.get() + y * slot;
            sizes[y] = static_cast<std::size_t>(EncodeRleRow(bitmap.Row(static_cast<int>(y)), bitmap.Width(), begin) - begin);
        }
    });
    std::vector<std::size_t> starts(height);
    std::size_t total = out.size();
    for (std::size_t y = 0; y < height; ++y) {
        starts[y] = total;
        total += sizes[y];
    }
    out.resize(total);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, height), [&](const tbb::blocked_range<std::size_t>& rows) {
        for (std::size_t y = rows.begin(); y != rows.end(); ++y)
            std::memcpy(out.data() + starts[y], slab.get() + y * slot, sizes[y]);
    });
}

} // namespace

std::string DecodeTGA(std::string_view bytes, Bitmap& bitmap, TTGAParamsVals& params)
{
    params = TTGAParamsVals{};
    params.ResetInfo();
    SetReadDefaults(params);
    ReadExtensionArea(bytes, params);
    try {
        if (auto image = DecodeImage(bytes, params))
            bitmap = std::move(*image);
    } catch (const ReadPastEnd&) {
        // A header cut short, or pixel data that ends before the last pixel: the file is
        // refused like any unsupported one rather than shown with made-up pixels.
    }
    return Latin1ToUtf8(params.fTGA_Author);
}

std::string DecodeTGA(std::string_view bytes, Bitmap& bitmap)
{
    TTGAParamsVals params;
    return DecodeTGA(bytes, bitmap, params);
}

std::string ReadTGAFile(const std::filesystem::path& file, Bitmap& bitmap)
{
    return DecodeTGA(ReadFileOrThrow(file, MaxFileBytes), bitmap);
}

std::string EncodeTGA(const Bitmap& bitmap, const std::string& author, bool hasAlpha)
{
    if (bitmap.Width() > MaxSide || bitmap.Height() > MaxSide)
        throw std::length_error("a TGA image is at most 65535 pixels a side");
    TTGAParamsVals params;
    params.ResetInfo();
    params.fTGA_Author = Utf8ToLatin1(author).substr(0, ExtAuthorMaxChars);
    params.fAlphaUsed = hasAlpha;
    params.fTGA_Compressed = !hasAlpha;
    const std::uint8_t depth = params.fAlphaUsed ? 32 : 24;

    std::string out;
    out.reserve(HeaderSize + params.fTGA_Descriptor.size() + 1 + bitmap.Pitch() * static_cast<std::size_t>(bitmap.Height())
                + ExtensionSize + FooterSize);
    out += static_cast<char>(params.fTGA_Descriptor.size() + 1);
    out += '\0'; // no colour map
    out += static_cast<char>(params.fTGA_Compressed ? TypeRle : TypeRaw);
    AppendU16(out, 0); // first colour-map entry
    AppendU16(out, 0); // colour-map length
    out += '\0';       // colour-map entry size
    AppendU16(out, 0); // X origin
    AppendU16(out, 0); // Y origin
    AppendU16(out, static_cast<std::uint16_t>(bitmap.Width()));
    AppendU16(out, static_cast<std::uint16_t>(bitmap.Height()));
    out += static_cast<char>(depth);
    out += static_cast<char>(DescTopFirst | (params.fAlphaUsed ? DescAlphaBits8 : 0));
    out += params.fTGA_Descriptor;
    out += '\0';

    if (params.fAlphaUsed)
        AppendRaw32(bitmap, out);
    else
        AppendRle24(bitmap, out);

    if (out.size() > UINT32_MAX)
        throw std::length_error("the image is too large for the 32-bit offsets of a TGA file");
    const auto extensionOffset = static_cast<std::uint32_t>(out.size());
    out += ExtensionArea(params);
    AppendU32(out, extensionOffset);
    AppendU32(out, 0); // developer directory
    out += Signature;
    out += '\0';
    return out;
}

void WriteTGAFile(const std::filesystem::path& file, const Bitmap& bitmap, const std::string& author, bool hasAlpha)
{
    std::string bytes;
    try {
        bytes = EncodeTGA(bitmap, author, hasAlpha);
    } catch (const std::length_error& e) {
        throw FileError(file.string(), e.what());
    }
    WriteFileAtomically(file, bytes);
}

} // namespace velura
