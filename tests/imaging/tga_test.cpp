// Tests of the TGA codec: round trips, the exact bytes the writer lays down, the four
// origins and packets that run across rows, truncated and hostile files built byte by byte,
// real files written by other programs, and other readers opening the files we write.
#include "imaging/tga.h"
#include "support/file_bytes.h"
#include "support/pillow.h"

#include "imaging/support/tga_bytes.h"
#include "platform/file_error.h"
#include "support/temp_dir.h"
#include "support/thread_modes.h"

#include <QImage>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// The largest single allocation since the last reset, so that the hostile cases can show the
// reader allocates nothing a file does not justify.
namespace {
// Atomic because allocations may come from several threads at once. The zero is a constant
// initialiser, so the counter is ready before a dynamic initialiser, such as the one of Fixtures,
// calls operator new.
std::atomic<std::size_t> largestAllocation{0};
}

// Replaces the global allocator for the whole test program. The default array form calls this one
// too, so vectors, strings and make_unique buffers are measured alike. Malloc stays underneath,
// which keeps the bounds checks of AddressSanitizer working for DecodeExact.
void* operator new(std::size_t size)
{
    std::size_t seen = largestAllocation.load(std::memory_order_relaxed);
    // A failed exchange loads the current maximum into seen, and the loop ends as soon as another
    // thread has stored a value at least as large as size. Relaxed order is enough, since only the
    // number itself matters and it guards no other data.
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
    // Operator new must return a usable pointer for size 0 as well, while malloc(0) may return
    // null; hence the one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc and has to go back through free, in the
// sized form as well.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace velura {
namespace {

using testing::HeaderBytes;
using testing::RawPacket;
using testing::RawPixels;
using testing::RunPacket;
using testing::TgaExtension;
using testing::TgaHeader;
using testing::WithExtension;

const std::filesystem::path Fixtures = std::filesystem::path(VELURA_FIXTURES) / "tga";

// As 0xAARRGGBB the alphas are FF, 80, 00, FF and 7F. B, C and E change under OpaqueAll, so a
// 24-bit case with the wrong alpha is noticed. The red, green and blue bytes within each colour
// differ, so swapped channels are noticed too.
constexpr TAlphaColor A = 0xFF102030, B = 0x80405060, C = 0x00708090, D = 0xFFA0B0C0, E = 0x7FD0E0F0;

// A bitmap the reader must leave alone when it refuses a file.
Bitmap Sentinel()
{
    Bitmap b(3, 1);
    b.Pixels() = {0x11111111, 0x22222222, 0x33333333};
    return b;
}

// The list replaces the pixel storage whole, so it must hold width times height colours, row after
// row.
Bitmap Make(int width, int height, std::vector<TAlphaColor> pixels)
{
    Bitmap b(width, height);
    b.Pixels().assign(pixels.begin(), pixels.end());
    return b;
}

// The same arguments give the same bitmap everywhere, because the output of mt19937 is fixed by
// the standard. With 0 colours the palette stays empty and each pixel is a fresh random word; the
// test on colours also keeps the modulo from dividing by zero. Alpha is random too.
Bitmap RandomBitmap(int width, int height, unsigned seed, int colours)
{
    std::mt19937 rng(seed);
    std::vector<TAlphaColor> palette(static_cast<std::size_t>(colours));
    for (auto& c : palette)
        c = rng();
    Bitmap b(width, height);
    for (auto& p : b.Pixels())
        p = colours > 0 ? palette[rng() % palette.size()] : rng();
    return b;
}

// Fields not given here keep the defaults of TgaHeader. Type 2 is raw and type 10 run-length
// encoded true colour; in the descriptor 0x20 puts the first stored row on top and 0x10 starts the
// rows at the right.
TgaHeader Header(std::uint8_t type, std::uint8_t depth, std::uint8_t descriptor, std::uint16_t width, std::uint16_t height)
{
    TgaHeader h;
    h.imageType = type;
    h.depth = depth;
    h.descriptor = descriptor;
    h.width = width;
    h.height = height;
    return h;
}

TAlphaColor Opaque(TAlphaColor c) { return c | 0xFF000000u; }

// Works on a copy, so the caller's pixels keep their alpha: 0x80405060 becomes 0xFF405060 in the
// result only.
TPixelList OpaqueAll(TPixelList pixels)
{
    for (auto& p : pixels)
        p = Opaque(p);
    return pixels;
}

using testing::Slurp;

// Decodes exactly the given bytes from a heap block of their own size, so that any read past
// the end lands outside the allocation where AddressSanitizer sees it.
std::string DecodeExact(std::string_view bytes, Bitmap& bitmap)
{
    // An empty file still gets a pointer that is not null, with length 0.
    const auto copy = std::make_unique<char[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), copy.get());
    return DecodeTGA(std::string_view(copy.get(), bytes.size()), bitmap);
}

TEST(TgaCodec, RandomBitmapsRoundTripWithAuthor)
{
    struct Size {
        int width, height, colours;
    };
    // Few colours make runs; 0 colours is noise. Widths past 128 split runs and raw packets.
    const Size sizes[] = {{1, 1, 0}, {3, 2, 2}, {37, 23, 0}, {37, 23, 3}, {130, 3, 1}, {300, 2, 0}, {257, 5, 2}};
    unsigned seed = 1;
    for (const Size& s : sizes) {
        for (const bool hasAlpha : {true, false}) {
            SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + (hasAlpha ? " 32" : " 24"));
            const Bitmap original = RandomBitmap(s.width, s.height, seed++, s.colours);
            Bitmap read;
            EXPECT_EQ(DecodeTGA(EncodeTGA(original, "Some Author", hasAlpha), read), "Some Author");
            // 24 bits keep no alpha; the reader makes such pixels opaque.
            EXPECT_EQ(read.Pixels(), hasAlpha ? original.Pixels() : OpaqueAll(original.Pixels()));
            // Equal pixel lists do not prove an equal shape: 3x2 and 2x3 both hold six pixels.
            EXPECT_EQ(read.Width(), s.width);
        }
    }
}

TEST(TgaCodec, AuthorIsStoredAsLatin1AndCutTo40Characters)
{
    // author and readBack are UTF-8, stored is the Latin-1 text in the file. The limit counts
    // characters and not bytes: 39 letters, U+00E9 and z are 41 characters in 42 bytes; the first
    // 40 characters are kept, which take 40 bytes in the file and 41 when read back. A character
    // beyond Latin-1 becomes one question mark, whatever its length in UTF-8.
    struct Case {
        std::string author, stored, readBack;
    };
    const std::string forty(40, 'x');
    const Case cases[] = {
        {"ORBEL PROJECT", "ORBEL PROJECT", "ORBEL PROJECT"},
        {forty + "yz", forty, forty},
        {"M\xC3\xBCller", "M\xFCller", "M\xC3\xBCller"},            // U+00FC fits Latin-1
        {"\xE6\x97\xA5\xE6\x9C\xAC", "??", "??"},                   // beyond Latin-1
        {std::string(39, 'a') + "\xC3\xA9z", std::string(39, 'a') + "\xE9", std::string(39, 'a') + "\xC3\xA9"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.author);
        const std::string file = EncodeTGA(Bitmap(1, 1), c.author, true);
        // The file ends with the extension area of 495 bytes and the footer of 26. The author
        // field starts after the area's two-byte size and is 41 bytes long; comparing it whole
        // shows that the rest behind the text is zero.
        const std::size_t area = file.size() - 26 - 495;
        EXPECT_EQ(file.substr(area + 2, 41), c.stored + std::string(41 - c.stored.size(), '\0'));
        Bitmap read;
        EXPECT_EQ(DecodeTGA(file, read), c.readBack);
    }
}

TEST(TgaCodec, ReadsAuthorOf41CharactersWithoutTerminator)
{
    TgaExtension ext;
    // The writer stops at 40 characters and so leaves room for a terminator, but the reader has to
    // take a field filled to its last byte and stop at its end.
    ext.author = std::string(41, 'q');
    const std::string file = WithExtension(HeaderBytes(Header(2, 24, 0x20, 1, 1)) + RawPixels({A}, 24), ext);
    // 18 bytes of header, 3 of pixel, 2 of area size and 41 of author put index 64 on the first
    // byte behind the author field.
    ASSERT_EQ(file[18 + 3 + 2 + 41], '\0'); // the comments that follow start with zero
    Bitmap read;
    EXPECT_EQ(DecodeTGA(file, read), std::string(41, 'q'));
}

// Takes int so that values above 127 can be listed without a narrowing error. Zero bytes are kept,
// where a string literal would end at the first one on conversion.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (const int v : values)
        s += static_cast<char>(v);
    return s;
}

// Low byte first: 495 is 0x01EF and becomes EF 01.
std::string Le16(int v) { return Bytes({v & 0xFF, (v >> 8) & 0xFF}); }

// The bytes after the pixels of every file the writer makes: the extension area of a fresh
// record (author only, 1899-12-30 0:00:00, ratios 0 / 10000) and the footer.
std::string ExpectedTail(const std::string& author, std::uint32_t extensionOffset)
{
    // The author must not exceed 41 characters, or the padding count wraps. The size word, the
    // author and 324 zero bytes reach offset 367; six date words follow in the order month, day,
    // year, hour, minute, second.
    std::string area = Le16(495) + author + std::string(41 - author.size(), '\0') + std::string(324, '\0');
    area += Le16(12) + Le16(30) + Le16(1899) + Le16(0) + Le16(0) + Le16(0);
    // These 95 zero bytes take the area from offset 379 to 474, the four ratio words take it to
    // 482 and the last 13 bytes to 495, the size stated at its start.
    area += std::string(41 + 50 + 4, '\0');
    area += Le16(0) + Le16(10000) + Le16(0) + Le16(10000) + std::string(13, '\0');
    // Two four-byte offsets, the second of them zero, 17 characters of signature and a zero byte
    // make 26. WithoutImageId and the tests that count back from the end of a file rely on that
    // length.
    std::string footer;
    testing::PutLE(footer, extensionOffset, 4);
    footer += std::string(4, '\0') + "TRUEVISION-XFILE." + std::string(1, '\0');
    return area + footer;
}

TEST(TgaCodec, WriterLaysDownHeaderExtensionAreaAndFooterExactly)
{
    const Bitmap two = Make(2, 1, {0xFF112233, 0x80445566});
    struct Case {
        const char* name;
        bool hasAlpha;
        std::string headerAndPixels;
    };
    // Both headers state an ID of one byte and a zero follows as that ID, so the pixels begin at
    // 19 and not at 18. Colours are stored blue first: 0xFF112233 is 33 22 11 FF, without the last
    // byte at 24 bits. The 0x01 ahead of the 24-bit pixels heads a raw packet of two, since the
    // colours differ.
    const Case cases[] = {
        {"32-bit raw", true,
         Bytes({1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 32, 0x28, 0})
             + Bytes({0x33, 0x22, 0x11, 0xFF, 0x66, 0x55, 0x44, 0x80})},
        {"24-bit RLE", false,
         Bytes({1, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0x20, 0})
             + Bytes({0x01, 0x33, 0x22, 0x11, 0x66, 0x55, 0x44})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = EncodeTGA(two, "ORBEL PROJECT", c.hasAlpha);
        // The area directly follows the pixels, so the offset in the footer is the length up to
        // there: 27 for the 32-bit file (19 + 8) and 26 for the 24-bit one (19 + 7).
        const auto offset = static_cast<std::uint32_t>(c.headerAndPixels.size());
        EXPECT_EQ(file, c.headerAndPixels + ExpectedTail("ORBEL PROJECT", offset));
    }
}

// The packets of 24-bit RLE data: positive counts are run packets, negative raw packets.
std::vector<int> Packets(std::string_view data)
{
    // A head byte holds the count less one in its low seven bits and the run flag in its top bit.
    // 0x81 gives 2 and a step of 4 bytes, one colour for the whole run; 0x01 gives -2 and a step
    // of 7. The data must start at a head byte, as one wrong step misreads what follows.
    std::vector<int> out;
    for (std::size_t i = 0; i < data.size();) {
        const auto head = static_cast<unsigned char>(data[i]);
        const int count = (head & 0x7F) + 1;
        const bool run = head & 0x80;
        out.push_back(run ? count : -count);
        i += 1 + 3 * (run ? 1 : static_cast<std::size_t>(count));
    }
    return out;
}

TEST(TgaCodec, RunLengthWriterPacketsStayInTheirRow)
{
    // A row given as letters: equal letters are equal colours (alpha differs, as it is
    // dropped); '0'..'9' and beyond make distinct colours through their index.
    const auto row = [](const std::string& letters) {
        // 'A' is 0x41 and gives the grey 0x414141 with the pixel's index as alpha, so AA is a run
        // only for a writer that compares colours without their alpha.
        std::vector<TAlphaColor> r;
        for (std::size_t i = 0; i < letters.size(); ++i)
            r.push_back(static_cast<TAlphaColor>(letters[i]) * 0x010101u | static_cast<TAlphaColor>(i) << 24);
        return r;
    };
    // Two alternating letters are enough, since a run needs equal neighbours and BABA has none at
    // whatever length.
    const auto distinct = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += static_cast<char>(i % 2 ? 'A' : 'B');
        return s;
    };
    struct Case {
        std::string letters;
        int rows;
        std::vector<int> packets;
    };
    // A single pixel goes into a raw packet, while two equal ones already make a run. Runs are cut
    // at 128, so 129 equal pixels leave one over, which becomes raw. A raw stretch that goes on is
    // cut at 127: 129 differing pixels give 127 and 2, not 128 and 1.
    const Case cases[] = {
        {"A", 1, {-1}},
        {"AB", 1, {-2}},
        {"ABB", 1, {-1, 2}},
        {"AAABCDD", 1, {3, -2, 2}},
        {"AA", 2, {2}}, // no run across the row end
        {"AB", 3, {-2}},
        {std::string(129, 'A'), 1, {128, -1}},
        {std::string(130, 'A'), 1, {128, 2}},
        {distinct(128), 1, {-128}}, // 128 raw pixels only where the packet ends the row
        {distinct(129), 1, {-127, -2}},
        {distinct(130), 1, {-127, -3}},
        {distinct(127) + "ZZ", 1, {-127, 2}},
        {distinct(3) + std::string(5, 'Z'), 1, {-3, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letters.substr(0, 12) + " x" + std::to_string(c.letters.size()));
        const auto width = static_cast<int>(c.letters.size());
        Bitmap b(width, c.rows);
        const auto r = row(c.letters);
        for (int y = 0; y < c.rows; ++y)
            std::copy(r.begin(), r.end(), b.Row(y));
        const std::string file = EncodeTGA(b, "", false);
        // Each row is encoded on its own, so the packets of one row repeat: AA on two rows is
        // expected as 2, 2 and not as one run of 4.
        std::vector<int> expected;
        for (int y = 0; y < c.rows; ++y)
            expected.insert(expected.end(), c.packets.begin(), c.packets.end());
        // Leaves out the 19 bytes of header and ID in front and the 521 of area and footer behind,
        // so that Packets starts on a head byte.
        EXPECT_EQ(Packets(std::string_view(file).substr(19, file.size() - 19 - 495 - 26)), expected);
    }
}

TEST(TgaCodec, FourOriginsGiveRowOrderAndMirroring)
{
    // Stored pixels in file order: A B, then C D.
    struct Case {
        std::uint8_t descriptor;
        TPixelList expected;
    };
    // The 0x20 bit decides the order of the rows and the 0x10 bit the direction within them,
    // independently of each other. With 0x10 alone the second stored row C D comes out on top and
    // is mirrored to D C.
    const Case cases[] = {
        {0x00, {C, D, A, B}}, // bottom left: the last stored row on top
        {0x20, {A, B, C, D}}, // top left
        {0x30, {B, A, D, C}}, // top right: each row mirrored
        {0x10, {D, C, B, A}}, // bottom right
    };
    for (const Case& c : cases) {
        for (const int depth : {24, 32}) {
            for (const bool rle : {false, true}) {
                SCOPED_TRACE(std::to_string(int{c.descriptor}) + " " + std::to_string(depth) + (rle ? " rle" : " raw"));
                // With two pixels a row the raw packet A B C runs into the second row, so placing
                // pixels by origin also has to work in the middle of a packet.
                const std::string data = rle ? RawPacket({A, B, C}, depth) + RunPacket(1, D, depth) : RawPixels({A, B, C, D}, depth);
                Bitmap read;
                DecodeTGA(HeaderBytes(Header(rle ? 10 : 2, static_cast<std::uint8_t>(depth), c.descriptor, 2, 2)) + data, read);
                // The descriptors leave their count of alpha bits at 0, and at 32 bits the stored
                // alpha is still expected back.
                EXPECT_EQ(read.Pixels(), depth == 32 ? c.expected : OpaqueAll(c.expected));
            }
        }
    }
}

TEST(TgaCodec, RunLengthPacketsCarryOverIntoTheNextRow)
{
    // 10 pixels a row: a run of 25 fills rows 1 and 2 and half of row 3, the next packet goes on
    // at pixel 6 of row 3.
    std::string data = RunPacket(25, A, 24) + RawPacket({B, C, D, E, B}, 24);
    Bitmap read;
    DecodeTGA(HeaderBytes(Header(10, 24, 0x20, 10, 3)) + data, read);
    std::vector<TAlphaColor> expected(25, Opaque(A));
    for (const TAlphaColor c : {B, C, D, E, B})
        expected.push_back(Opaque(c));
    EXPECT_EQ(read.Pixels(), expected);

    // A raw packet and a 32-bit run (with its alpha) crossing rows of a bottom-up file.
    Bitmap read32;
    // In file order the rows are A B C, D E E and E E E; the file is stored from the bottom up, so
    // the last of them comes out on top.
    DecodeTGA(HeaderBytes(Header(10, 32, 0x00, 3, 3)) + RawPacket({A, B, C, D}, 32) + RunPacket(5, E, 32), read32);
    EXPECT_EQ(read32.Pixels(), (std::vector<TAlphaColor>{E, E, E, D, E, E, A, B, C}));
}

// pixelEnd is the first length at which the whole image is present. 0 asks for it to be counted
// back from the end of the file, for a file whose encoded size is not known beforehand.
struct TruncationCase {
    const char* name;
    std::string file;
    std::size_t pixelEnd; // where the pixel data ends
};

TEST(TgaCodec, EveryTruncationIsRefusedOrComplete)
{
    TgaExtension ext;
    ext.author = "Cut";
    // 7 + 3 + 2 pixels fill the 4x3 image, and the first two packets end in the middle of a row.
    const std::string rleData = RunPacket(7, A, 32) + RawPacket({B, C, D}, 32) + RunPacket(2, E, 32);
    const std::string rawData = RawPixels({A, B, C, D, E, A, B, C, D, E, A, B}, 24);
    const std::string rleHead = HeaderBytes(Header(10, 32, 0x00, 4, 3));
    TgaHeader rawHeader = Header(2, 24, 0x30, 4, 3);
    // An ID of three bytes shifts the pixels: the raw image ends at 18 + 3 + 36 = 57, so a cut to
    // 56 bytes is refused and one to 57 is complete.
    rawHeader.idLength = 3;
    const std::string rawHead = HeaderBytes(rawHeader) + "id!";
    const TruncationCase cases[] = {
        {"rle", WithExtension(rleHead + rleData, ext), rleHead.size() + rleData.size()},
        {"raw", WithExtension(rawHead + rawData, ext), rawHead.size() + rawData.size()},
        {"encoder rle", EncodeTGA(RandomBitmap(9, 4, 7, 2), "Cut", false), 0},
    };
    for (const TruncationCase& c : cases) {
        Bitmap full;
        // The uncut file gives the reference picture and shows that its author can be found;
        // without that the comparisons below would mean nothing, hence ASSERT.
        ASSERT_EQ(DecodeExact(c.file, full), "Cut") << c.name;
        const std::size_t pixelEnd = c.pixelEnd ? c.pixelEnd : c.file.size() - 495 - 26;
        for (std::size_t length = 0; length < c.file.size(); ++length) {
            SCOPED_TRACE(std::string(c.name) + " cut to " + std::to_string(length));
            Bitmap read = Sentinel();
            // The footer is the last thing in the file, so every cut, even of a single byte, costs
            // the author, whether or not the image is still complete.
            EXPECT_EQ(DecodeExact(std::string_view(c.file).substr(0, length), read), "");
            // Data that ends before the last pixel is refused, not filled in.
            EXPECT_EQ(read, length < pixelEnd ? Sentinel() : full);
        }
    }
}

// accepted and author are independent: a refused file can still give an author, and an accepted
// one gives an empty author when its footer is unusable.
struct HostileCase {
    const char* name;
    std::string file;
    bool accepted;
    std::string author;
    TPixelList pixels; // checked when accepted
};

std::vector<HostileCase> HostileCases()
{
    TgaExtension ext;
    ext.author = "Found";
    const std::string px24 = RawPixels({A}, 24);
    // Eight bytes of pixels are enough for one pixel at each depth tried, up to 64 bits, so these
    // files are refused for their type or depth and not for missing data.
    const auto one = [&](std::uint8_t type, std::uint8_t depth) {
        return HeaderBytes(Header(type, depth, 0x20, 1, 1)) + RawPixels({A, A}, 32);
    };
    const std::string valid = HeaderBytes(Header(2, 24, 0x20, 1, 1)) + px24;
    // A valid file and a footer whose offset is given; enough bytes between for an area.
    const auto footerAt = [&](std::uint32_t offset) {
        return valid + testing::ExtensionBytes(ext) + testing::FooterBytes(offset);
    };
    // The ID it claims would end at byte 273, far behind the 21 bytes the file has.
    TgaHeader id255 = Header(2, 24, 0x20, 1, 1);
    id255.idLength = 255;
    // Two entries of 24 bits are the 6 bytes that lie between header and pixels; a reader that did
    // not skip them would return 0x77 bytes as colours.
    TgaHeader cmap = Header(2, 24, 0x20, 2, 1);
    cmap.colorMapType = 1;
    cmap.colorMapLength = 2;
    cmap.colorMapEntryBits = 24;

    // Huge sizes come with few bytes: 4096 bytes of FF are 1024 run packets of 128 pixels, 131072
    // in all, where 16384x16384 needs 268435456, a bitmap of 1 GiB. A packet longer than the image
    // is cut at the last pixel and accepted: a raw packet of 128 (head 127) with only two pixels
    // behind it completes an image that lacks one. Data that breaks off before the image is full
    // is refused.
    std::vector<HostileCase> cases = {
        {"empty_file", "", false, "", {}},
        {"shorter_than_header", valid.substr(0, 17), false, "", {}},
        {"type_0_no_image", one(0, 24), false, "", {}},
        {"type_1_colour_mapped", one(1, 24), false, "", {}},
        {"type_3_grey", one(3, 24), false, "", {}},
        {"type_9_colour_mapped_rle", one(9, 24), false, "", {}},
        {"type_11_grey_rle", one(11, 24), false, "", {}},
        {"depth_0", one(2, 0), false, "", {}},
        {"depth_8", one(2, 8), false, "", {}},
        {"depth_16", one(2, 16), false, "", {}},
        {"depth_64", one(2, 64), false, "", {}},
        {"width_0", HeaderBytes(Header(2, 24, 0x20, 0, 1)) + px24, false, "", {}},
        {"height_0", HeaderBytes(Header(10, 24, 0x20, 1, 0)) + RunPacket(1, A, 24), false, "", {}},
        {"raw_pixels_missing", HeaderBytes(Header(2, 32, 0x20, 2, 2)) + RawPixels({A, B, C}, 32), false, "", {}},
        {"raw_65535x65535_in_small_file", HeaderBytes(Header(2, 32, 0x20, 65535, 65535)) + RawPixels({A}, 32), false, "", {}},
        {"raw_10000x10000_in_small_file", HeaderBytes(Header(2, 24, 0x20, 10000, 10000)) + std::string(4096, '\x11'), false, "", {}},
        {"rle_16384x16384_in_small_file", HeaderBytes(Header(10, 24, 0x20, 16384, 16384)) + std::string(4096, '\xFF'),
         false, "", {}},
        {"rle_65535x65535_in_small_file", HeaderBytes(Header(10, 32, 0x20, 65535, 65535)) + std::string(4096, '\xFF'),
         false, "", {}},
        {"rle_run_past_image_end", HeaderBytes(Header(10, 24, 0x20, 2, 1)) + RunPacket(128, B, 24), true, "",
         OpaqueAll({B, B})},
        {"rle_raw_packet_longer_than_what_is_left",
         HeaderBytes(Header(10, 24, 0x20, 3, 1)) + RunPacket(2, A, 24) + static_cast<char>(127) + px24 + RawPixels({B}, 24),
         true, "", OpaqueAll({A, A, A})},
        {"rle_file_ends_inside_run_packet", HeaderBytes(Header(10, 32, 0x20, 3, 1)) + RunPacket(2, A, 32) + "\x80\x01",
         false, "", {}},
        {"rle_file_ends_inside_raw_packet",
         HeaderBytes(Header(10, 24, 0x20, 4, 1)) + RawPacket({A, B, C, D}, 24).substr(0, 10), false, "", {}},
        {"rle_packets_missing", HeaderBytes(Header(10, 24, 0x20, 8, 1)) + RunPacket(4, A, 24) + RunPacket(1, B, 24)
                                    + RunPacket(1, C, 24), false, "", {}},
        {"id_length_255_in_short_file", HeaderBytes(id255) + px24, false, "", {}},
        {"colour_map_ahead_of_pixels_is_skipped",
         HeaderBytes(cmap) + std::string(6, '\x77') + RawPixels({C, D}, 24), true, "", OpaqueAll({C, D})},
        {"footer_extension_offset_0", footerAt(0), true, "", OpaqueAll({A})},
        {"footer_extension_offset_into_header", footerAt(5), true, "", OpaqueAll({A})},
        {"footer_extension_offset_past_end", footerAt(0x7FFFFFF0), true, "", OpaqueAll({A})},
        {"footer_extension_offset_max", footerAt(0xFFFFFFFF), true, "", OpaqueAll({A})},
        {"footer_extension_area_overlaps_footer", footerAt(static_cast<std::uint32_t>(valid.size()) + 1), true, "",
         OpaqueAll({A})},
        {"footer_extension_offset_valid", footerAt(static_cast<std::uint32_t>(valid.size())), true, "Found", OpaqueAll({A})},
        {"footer_signature_without_terminator",
         valid + testing::ExtensionBytes(ext) + testing::FooterBytes(static_cast<std::uint32_t>(valid.size())).substr(0, 25)
             + "X",
         true, "", OpaqueAll({A})},
        {"footer_only", testing::FooterBytes(0), false, "", {}},
        {"refused_type_still_hands_back_author", WithExtension(one(1, 8), ext), false, "Found", {}},
    };
    return cases;
}

TEST(TgaCodec, HostileFilesGiveDefinedResults)
{
    for (const HostileCase& c : HostileCases()) {
        SCOPED_TRACE(c.name);
        Bitmap read = Sentinel();
        // Set back directly before the call, so that neither the case list nor the sentinel
        // counts. The copy in DecodeExact does count, but is no larger than the file, about 4 KB
        // at most.
        largestAllocation = 0;
        EXPECT_EQ(DecodeExact(c.file, read), c.author);
        EXPECT_LT(largestAllocation.load(), std::size_t{1} << 20) << "an allocation the file does not justify";
        if (c.accepted)
            EXPECT_EQ(read.Pixels(), c.pixels);
        else
            EXPECT_EQ(read, Sentinel());
    }
}

TEST(TgaCodec, ExtensionAreaValuesAndTheirDefaults)
{
    // The time of day is left at zero, because the default stamp is today's date at 0:00:00. tm
    // counts years from 1900 and months from 0.
    const auto today = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return TGATimeStamp{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 0, 0, 0};
    };
    struct Case {
        const char* name;
        TgaExtension ext;
        bool defaultDate; // else the stamp of ext
        double aspect, gamma;
    };
    const auto ext = [](std::uint16_t month, std::uint16_t day, std::uint16_t year, std::uint16_t hour, std::uint16_t minute,
                        std::uint16_t second, std::uint16_t an, std::uint16_t ad, std::uint16_t gn, std::uint16_t gd) {
        TgaExtension e;
        e.month = month, e.day = day, e.year = year, e.hour = hour, e.minute = minute, e.second = second;
        e.aspectNumerator = an, e.aspectDenominator = ad, e.gammaNumerator = gn, e.gammaDenominator = gd;
        return e;
    };
    // One field out of range discards the whole stamp: hour 24 loses a good date as well. Days are
    // checked against the month and the leap year, and 2499 is still taken where 2500 is not. A
    // ratio with 0 on either side falls back to 1.0 for aspect and 2.2 for gamma, so 0/5 and 5/0
    // give the default while 1/4 gives 0.25.
    const Case cases[] = {
        {"valid stamp and ratios", ext(8, 2, 2020, 23, 59, 59, 3, 2, 22, 10), false, 1.5, 2.2},
        {"leap day", ext(2, 29, 2024, 0, 0, 0, 1, 1, 1, 1), false, 1.0, 1.0},
        {"all zero", ext(0, 0, 0, 0, 0, 0, 0, 0, 0, 0), true, 1.0, 2.2},
        {"month 13", ext(13, 1, 2020, 0, 0, 0, 0, 5, 5, 0), true, 1.0, 2.2},
        {"30 February", ext(2, 30, 2020, 0, 0, 0, 7, 0, 0, 7), true, 1.0, 2.2},
        {"29 February of a common year", ext(2, 29, 2023, 0, 0, 0, 1, 4, 1, 4), true, 0.25, 0.25},
        {"year 2500", ext(1, 1, 2500, 0, 0, 0, 0, 0, 0, 0), true, 1.0, 2.2},
        {"year 2499", ext(1, 1, 2499, 0, 0, 0, 0, 0, 0, 0), false, 1.0, 2.2},
        {"hour 24", ext(1, 1, 2000, 24, 0, 0, 0, 0, 0, 0), true, 1.0, 2.2},
        {"second 60", ext(1, 1, 2000, 0, 0, 60, 0, 0, 0, 0), true, 1.0, 2.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TgaExtension e = c.ext;
        e.jobName = "The Job";
        // The 9 appears nowhere in the expected TRGB{3, 2, 1}, and the other three come back in
        // reverse order; four different values make a mistaken position visible.
        e.keyColor[0] = 9, e.keyColor[1] = 1, e.keyColor[2] = 2, e.keyColor[3] = 3;
        TgaHeader h = Header(10, 32, 0x20, 2, 1);
        // The ID holds a zero byte in the middle, so it has to be taken by its stated length. The
        // explicit 4 keeps the d in the test's own string, and fTGA_Descriptor must have it too.
        h.idLength = 4;
        const std::string file = WithExtension(HeaderBytes(h) + std::string("ab\0d", 4) + RunPacket(2, A, 32), e);
        // Asked before and after the decoding, because midnight may pass in between and either
        // date is then right.
        const TGATimeStamp before = today();
        Bitmap read;
        TTGAParamsVals params;
        DecodeTGA(file, read, params);
        const TGATimeStamp after = today();
        if (c.defaultDate)
            EXPECT_TRUE(params.fTGA_Date == before || params.fTGA_Date == after);
        else
            EXPECT_EQ(params.fTGA_Date, (TGATimeStamp{e.year, e.month, e.day, e.hour, e.minute, e.second}));
        EXPECT_DOUBLE_EQ(params.fTGA_AspectRatio, c.aspect);
        EXPECT_DOUBLE_EQ(params.fTGA_Gamma, c.gamma);
        EXPECT_EQ(params.fTGA_ImageName, "The Job");
        EXPECT_EQ(params.fTGA_Background, (TRGB{3, 2, 1}));
        EXPECT_EQ(params.fTGA_Descriptor, std::string("ab\0d", 4));
        EXPECT_TRUE(params.fTGA_Compressed);
        EXPECT_EQ(params.fWidth, 2);
        EXPECT_EQ(params.fOriginalHeight, 1);
        EXPECT_EQ(params.fBitsPerSample, 8);
        EXPECT_EQ(params.fSamplesPerPixel, 4);
    }
}

TEST(TgaCodec, WithoutExtensionAreaTheDefaultsApply)
{
    Bitmap read;
    // Without a footer the ratios get the same defaults as unusable ones do, while the header
    // still supplies its share: type 2 is not compressed, and 24 bits are three samples.
    TTGAParamsVals params;
    EXPECT_EQ(DecodeTGA(HeaderBytes(Header(2, 24, 0x00, 1, 1)) + RawPixels({A}, 24), read, params), "");
    EXPECT_EQ(params.fTGA_ImageName, "");
    EXPECT_EQ(params.fTGA_Background, TRGB{});
    EXPECT_DOUBLE_EQ(params.fTGA_AspectRatio, 1.0);
    EXPECT_DOUBLE_EQ(params.fTGA_Gamma, 2.2);
    EXPECT_FALSE(params.fTGA_Compressed);
    EXPECT_EQ(params.fSamplesPerPixel, 3);
}

TEST(TgaCodec, ResultsDoNotDependOnTheNumberOfThreads)
{
    const Bitmap big = RandomBitmap(611, 397, 42, 5);
    // Encoded, and decoded further down, outside RunWithThreads first; the run on one thread then
    // has to reproduce the same bytes and pixels.
    std::vector<std::string> files = {EncodeTGA(big, "T", true), EncodeTGA(big, "T", false)};
    for (const std::uint8_t descriptor : {0x00, 0x10, 0x30}) {
        std::string raw = files[0];
        // Byte 17 is the descriptor. Changing it reads the same stored pixels from another origin.
        // The picture is then no longer big, which does not matter, as only two decodings of one
        // file are compared. The 0x08 keeps the count of alpha bits that the writer put there.
        raw[17] = static_cast<char>(descriptor | 0x08);
        files.push_back(raw);
        std::string rle = files[1];
        rle[17] = static_cast<char>(descriptor);
        files.push_back(rle);
    }
    std::vector<Bitmap> many(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        DecodeTGA(files[i], many[i]);
    test::RunWithThreads(test::ThreadMode::One, [&] {
        EXPECT_EQ(EncodeTGA(big, "T", true), files[0]);
        EXPECT_EQ(EncodeTGA(big, "T", false), files[1]);
        for (std::size_t i = 0; i < files.size(); ++i) {
            Bitmap single;
            DecodeTGA(files[i], single);
            EXPECT_EQ(single, many[i]) << i;
        }
    });
}

// ARGB32 is not premultiplied, so colours under partial alpha stay comparable. A failed load stays
// a null image through the conversion and is reported by ExpectSamePixels. Without a format Qt
// works it out from the file.
QImage LoadArgb(const std::filesystem::path& file, const char* format = nullptr)
{
    return QImage(QString::fromStdString(file.string()), format).convertToFormat(QImage::Format_ARGB32);
}

// Every pixel of bitmap against the image (0xAARRGGBB either way); the first mismatch only.
void ExpectSamePixels(const Bitmap& bitmap, const QImage& image)
{
    // A failed ASSERT leaves only this function, and the calling test goes on. The sizes have to
    // agree before the loop reads both images at the same coordinates.
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(bitmap.Width(), image.width());
    ASSERT_EQ(bitmap.Height(), image.height());
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            if (bitmap.Pixel(x, y) != image.pixel(x, y)) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << bitmap.Pixel(x, y)
                              << " != " << image.pixel(x, y);
                return;
            }
}

TEST(TgaFixtures, RealFilesAreReadOrRefused)
{
    struct Case {
        const char* file;
        int width, height; // 0: refused
        const char* reference;
        const char* author;
    };
    // The 200x32 files that are read share one reference per colour layout, so raw and encoded,
    // bottom-up and top-down must give the same picture. Without a reference only size and author
    // are checked here. One refused file carries an author, which is expected back although its
    // image is not.
    const Case cases[] = {
        {"200x32_rgb_bl_raw.tga", 200, 32, "200x32_rgb.reference.png", ""},
        {"200x32_rgb_bl_rle.tga", 200, 32, "200x32_rgb.reference.png", ""},
        {"200x32_rgb_tl_raw.tga", 200, 32, "200x32_rgb.reference.png", ""},
        {"200x32_rgb_tl_rle.tga", 200, 32, "200x32_rgb.reference.png", ""},
        {"200x32_rgba_bl_raw.tga", 200, 32, "200x32_rgba.reference.png", ""},
        {"200x32_rgba_bl_rle.tga", 200, 32, "200x32_rgba.reference.png", ""},
        {"200x32_rgba_tl_raw.tga", 200, 32, "200x32_rgba.reference.png", ""},
        {"200x32_rgba_tl_rle.tga", 200, 32, "200x32_rgba.reference.png", ""},
        {"orientation/bottom_left.tga", 75, 70, "orientation/bottom_left.reference.png", ""},
        {"orientation/bottom_right.tga", 75, 70, "orientation/bottom_right.reference.png", ""},
        {"orientation/top_left.tga", 75, 70, "orientation/top_left.reference.png", ""},
        {"orientation/top_right.tga", 75, 70, "orientation/top_right.reference.png", ""},
        {"black_white_1280x720_rle24.tga", 1280, 720, nullptr, ""},
        {"rgb32rle.tga", 199, 199, nullptr, ""},
        {"rgb32rle_bottom_right.tga", 199, 199, nullptr, ""},
        {"rgb32rle_top_right.tga", 199, 199, nullptr, ""},
        {"tga_id_field.tga", 100, 100, nullptr, ""},
        {"1x1_l_bl_raw.tga", 0, 0, nullptr, ""},
        {"200x32_l_bl_raw.tga", 0, 0, nullptr, ""},
        {"200x32_l_tl_rle.tga", 0, 0, nullptr, ""},
        {"200x32_la_bl_rle.tga", 0, 0, nullptr, ""},
        {"200x32_p_bl_raw.tga", 0, 0, nullptr, ""},
        {"200x32_p_tl_rle.tga", 0, 0, nullptr, ""},
        {"b5-attrib.tga", 0, 0, nullptr, ""},
        {"b5-unused-cmap.tga", 0, 0, nullptr, ""},
        {"cmap_offset.tga", 0, 0, nullptr, ""},
        {"cross_scan_line.tga", 0, 0, nullptr, ""},
        {"cross_scan_line_truncated.tga", 0, 0, nullptr, ""},
        {"la.tga", 0, 0, nullptr, ""},
        {"p_16.tga", 0, 0, nullptr, "Manuel Fombuena"},
        {"p_8.tga", 0, 0, nullptr, ""},
        {"rgba16.tga", 0, 0, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Bitmap read = Sentinel();
        EXPECT_EQ(ReadTGAFile(Fixtures / c.file, read), c.author);
        if (c.width == 0) {
            EXPECT_EQ(read, Sentinel());
            continue;
        }
        EXPECT_EQ(read.Width(), c.width);
        EXPECT_EQ(read.Height(), c.height);
        if (c.reference)
            ExpectSamePixels(read, LoadArgb(Fixtures / c.reference));
    }
}

TEST(TgaFixtures, KnownPixelsOfFilesWithoutReference)
{
    struct Probe {
        const char* file;
        int x, y;
        TAlphaColor rgbMask, expected;
    };
    // The same picture stored from three origins; its centre shows which way rows were put.
    const Probe probes[] = {
        {"rgb32rle.tga", 90, 90, 0x00FFFFFF, 0x00FF0000},
        {"rgb32rle_bottom_right.tga", 90, 90, 0x00FFFFFF, 0x0000FF00},
        {"rgb32rle_top_right.tga", 90, 90, 0x00FFFFFF, 0x00000000},
        {"rgb32rle.tga", 0, 0, 0xFFFFFFFF, 0x00FFFFFF},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.file);
        Bitmap read;
        ReadTGAFile(Fixtures / p.file, read);
        ASSERT_FALSE(read.IsEmpty());
        EXPECT_EQ(read.Pixel(p.x, p.y) & p.rgbMask, p.expected);
    }
    Bitmap bw;
    ReadTGAFile(Fixtures / "black_white_1280x720_rle24.tga", bw);
    // Nothing between the two colours is allowed, so a reader that slipped by a byte within a
    // pixel would be noticed where they meet. The bounds on the count demand that both colours
    // occur, which also rules out an empty bitmap.
    std::size_t black = 0;
    for (const TAlphaColor c : bw.Pixels()) {
        ASSERT_TRUE(c == 0xFF000000u || c == 0xFFFFFFFFu) << std::hex << c;
        black += c == 0xFF000000u;
    }
    EXPECT_GT(black, 0u);
    EXPECT_LT(black, bw.Pixels().size());
}

// The file as Pillow reads it, RGBA, as 0xAARRGGBB words; nothing when Pillow is missing.
std::optional<std::vector<TAlphaColor>> ReadWithPillow(const std::filesystem::path& file)
{
    const std::optional<std::string> read = testing::RunPillow(
        "import sys; from PIL import Image; "
        "im = Image.open(sys.argv[1]).convert('RGBA'); sys.stdout.buffer.write(im.tobytes())",
        file);
    if (!read)
        return std::nullopt;
    const std::string& bytes = *read;
    std::vector<TAlphaColor> pixels;
    // Pillow gives the bytes in the order R, G, B, A, so 10 20 30 FF becomes 0xFF102030.
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
        // Through unsigned char first: a plain char may be negative, and FF would then widen to
        // 0xFFFFFFFF and spill over the other channels.
        const auto at = [&](std::size_t k) { return static_cast<TAlphaColor>(static_cast<unsigned char>(bytes[i + k])); };
        pixels.push_back(at(3) << 24 | at(0) << 16 | at(1) << 8 | at(2));
    }
    return pixels;
}

// Qt's TGA plugin (6.4) skips the image ID twice, so it misreads any file whose ID field is not
// empty, ours included (one zero byte). It checks the rest of the layout on a copy without
// the ID; Pillow reads our files exactly as written.
std::string WithoutImageId(std::string file)
{
    // Needs a file whose ID is exactly one byte long, as the writer makes them; byte 0 is the
    // length of the ID and byte 18 the ID itself.
    file[0] = 0;
    file.erase(18, 1);
    // Removing a byte moves the extension area down by one, and the offset in the footer's first
    // four bytes has to follow: for a 32-bit file of 150x33 it goes from 19819 to 19818.
    std::uint32_t offset = 0;
    for (int i = 0; i < 4; ++i)
        offset |= static_cast<std::uint32_t>(static_cast<unsigned char>(file[file.size() - 26 + i])) << (8 * i);
    std::string footerOffset;
    testing::PutLE(footerOffset, offset - 1, 4);
    file.replace(file.size() - 26, 4, footerOffset);
    return file;
}

TEST(TgaCodec, OtherReadersOpenOurFilesWithTheSamePixels)
{
    const testing::TempDir dir;
    const Bitmap original = RandomBitmap(150, 33, 9, 4);
    // Remembered and reported at the end, since GTEST_SKIP leaves the test and would drop the
    // checks with Qt.
    bool pillowMissing = false;
    for (const bool hasAlpha : {true, false}) {
        SCOPED_TRACE(hasAlpha ? "32-bit raw" : "24-bit RLE");
        const auto file = dir.path() / (hasAlpha ? "raw32.tga" : "rle24.tga");
        WriteTGAFile(file, original, "ORBEL PROJECT", hasAlpha);
        Bitmap expected = original;
        if (!hasAlpha)
            expected.Pixels() = OpaqueAll(expected.Pixels());
        if (const auto pillow = ReadWithPillow(file))
            EXPECT_EQ(*pillow, expected.Pixels());
        else
            pillowMissing = true;
        if (hasAlpha) { // Qt's plugin reads no run-length encoded file
            const auto forQt = dir.path() / "raw32-no-id.tga";
            // The temporary stream closes, and so flushes, at the end of this statement, before Qt
            // opens the file.
            std::ofstream(forQt, std::ios::binary) << WithoutImageId(Slurp(file));
            // The format is named because a TGA file has no signature at its start.
            ExpectSamePixels(expected, LoadArgb(forQt, "TGA"));
        }
    }
    if (pillowMissing)
        GTEST_SKIP() << "Pillow (python3-pil) is not available as a second reader";
}

TEST(TgaFiles, WriteThenReadAndFileErrors)
{
    const testing::TempDir dir;
    const auto file = dir.path() / "out.tga";
    const Bitmap original = RandomBitmap(5, 4, 3, 0);
    WriteTGAFile(file, original, "Writer", true);
    // Two encodings can be compared byte for byte because the writer stores a fixed date and not
    // the current time.
    EXPECT_EQ(Slurp(file), EncodeTGA(original, "Writer", true));
    Bitmap read;
    EXPECT_EQ(ReadTGAFile(file, read), "Writer");
    EXPECT_EQ(read, original);

    // Opening a FIFO for reading normally waits for a writer, and /dev/zero has no end, so the
    // reader has to look at the kind of file before it reads, or this test would hang.
    const auto fifo = dir.path() / "fifo.tga";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::filesystem::path file;
        const char* reason;
    };
    // The reasons are compared word for word, so a change of their wording needs one here.
    const Case unreadable[] = {
        {dir.path() / "missing.tga", "no such file"},
        {dir.path(), "is a folder"},
        {fifo, "is not a regular file"},
        {"/dev/zero", "is not a regular file"},
    };
    for (const Case& c : unreadable) {
        SCOPED_TRACE(c.file.string());
        Bitmap untouched = Sentinel();
        try {
            ReadTGAFile(c.file, untouched);
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.file(), c.file.string());
            EXPECT_EQ(e.reason(), c.reason);
        }
        EXPECT_EQ(untouched, Sentinel());
    }

    EXPECT_THROW(WriteTGAFile(dir.path() / "no" / "such" / "folder.tga", original, "", true), FileError);
    // A side the 16-bit header cannot hold is an error, not a file with a wrapped width.
    EXPECT_THROW(WriteTGAFile(file, Bitmap(65536, 1), "", true), FileError);
    // 65536 is one more than 16 bits hold and would wrap to 0. The refused write went to this same
    // path, so finding the old author shows that the file was not replaced before the size was
    // rejected.
    EXPECT_EQ(ReadTGAFile(file, read), "Writer"); // the earlier file is intact
}

} // namespace
} // namespace velura
