// The fast path of PNG reading, held against Qt's own decoder: every real PNG file of the
// fixtures and files made to stray from the common case (unknown filters, image data too
// short or too long, a transparent colour) give exactly the pixels Qt gives, or are refused.
#include "support/pillow.h"
#include "support/temp_dir.h"
#include "platform/file_error.h"
#include "platform/image_codecs.h"
#include "platform/image_structure.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velura {
namespace {

using testing::TempDir;

const std::filesystem::path Fixtures = VELURA_FIXTURES;

std::string Slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// True for the files the fast path takes: 8-bit RGB or RGBA, not interlaced.
bool Common(const std::string& bytes)
{
    if (bytes.size() < 33)
        return false;
    const auto depth = static_cast<unsigned char>(bytes[24]), colour = static_cast<unsigned char>(bytes[25]),
               interlace = static_cast<unsigned char>(bytes[28]);
    return depth == 8 && (colour == 2 || colour == 6) && interlace == 0;
}

// The program's read against Qt's: when the program reads the file, Qt must read the same
// pixels from it. Whether the file was read.
bool ExpectQtPixels(const std::filesystem::path& file)
{
    PlatformImage ours;
    try {
        ours = ReadPlatformImage(file, "png");
    } catch (const FileError&) {
        return false; // refused by the structure checks or by Qt itself
    }
    // Qt leaves part of some files' pixels unwritten (QtLeavesPixelsUnwritten): the reference
    // there is Qt's read of the file without the chunk that misleads it.
    std::string bytes = Slurp(file);
    PngLayout layout;
    if (CheckPngChunks(bytes, layout).empty() && QtLeavesPixelsUnwritten(layout))
        bytes.resize(RemovePngTextChunks(bytes.data(), bytes.size(), true));
    QImage qt = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "png");
    EXPECT_FALSE(qt.isNull()) << file;
    if (qt.isNull())
        return true;
    qt = qt.convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(ours.width, qt.width()) << file;
    EXPECT_EQ(ours.height, qt.height()) << file;
    if (ours.width != qt.width() || ours.height != qt.height())
        return true;
    for (int y = 0; y < qt.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(qt.constScanLine(y));
        const std::vector<std::uint32_t> expected(row, row + qt.width());
        const std::vector<std::uint32_t> got(ours.argb.begin() + static_cast<std::ptrdiff_t>(y) * ours.width,
                                             ours.argb.begin() + static_cast<std::ptrdiff_t>(y + 1) * ours.width);
        if (got != expected) {
            ADD_FAILURE() << file << ": row " << y << " differs from Qt's";
            break;
        }
    }
    return true;
}

TEST(PngReader, EveryFixtureGivesQtsPixels)
{
    int common = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Fixtures / "png")) {
        if (!entry.is_regular_file() || entry.path().extension() != ".png")
            continue;
        if (ExpectQtPixels(entry.path()) && Common(Slurp(entry.path())))
            ++common;
    }
    // The fast path did take part: PngSuite alone has a dozen such files.
    EXPECT_GE(common, 10);
}

// Files of one 8-bit RGBA or RGB image, 37 x 23, every row filtered with its own filter
// type (all five, then round again), written with Python's zlib, and then each spoilt in one
// way; the CRCs are always right, so only the image data is at fault.
const char* const WriteOddFiles =
    "import sys, zlib, struct, os\n"
    "folder = sys.argv[1]\n"
    "def chunk(kind, body):\n"
    "    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))\n"
    "def png(name, colour, rows, extra=b'', cut=0, more=b''):\n"
    "    w, h, bpp = 37, len(rows), 4 if colour == 6 else 3\n"
    "    data = zlib.compress(b''.join(rows) + more)\n"
    "    if cut: data = data[:-cut]\n"
    "    body = chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, colour, 0, 0, 0)) + extra\n"
    "    body += chunk(b'IDAT', data[:len(data) // 2]) + chunk(b'IDAT', data[len(data) // 2:]) + chunk(b'IEND', b'')\n"
    "    open(os.path.join(folder, name), 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + body)\n"
    "def rows(bpp, bad=None):\n"
    "    out = []\n"
    "    for y in range(23):\n"
    "        kind = bad if bad is not None and y == 11 else y % 5\n"
    "        out.append(bytes([kind]) + bytes((x * 7 + y * 13 + (x * y) % 11) % 256 for x in range(37 * bpp)))\n"
    "    return out\n"
    "png('rgba_all_filters.png', 6, rows(4))\n"
    "png('rgb_all_filters.png', 2, rows(3))\n"
    "png('unknown_filter.png', 6, rows(4, bad=5))\n"
    "png('data_cut_short.png', 6, rows(4), cut=40)\n"
    "png('rows_missing.png', 6, rows(4)[:20])\n"
    "png('data_beyond_rows.png', 6, rows(4), more=b'\\x00' * 149)\n"
    "png('rgb_transparent_colour.png', 2, rows(3), extra=chunk(b'tRNS', bytes([0, 7, 0, 13, 0, 26])))\n"
    "print('written')\n";

TEST(PngReader, FilesOutsideTheCommonCaseGiveQtsPixelsOrAreRefused)
{
    TempDir dir;
    const std::optional<std::string> written = testing::RunPillow(WriteOddFiles, dir.path());
    if (!written)
        GTEST_SKIP() << "needs /usr/bin/python3";
    ASSERT_EQ(*written, "written\n");
    for (const char* name : {"rgba_all_filters.png", "rgb_all_filters.png"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(ExpectQtPixels(dir.path() / name)) << "a sound file was refused";
    }
    for (const char* name : {"unknown_filter.png", "data_cut_short.png", "rows_missing.png", "data_beyond_rows.png",
                             "rgb_transparent_colour.png"}) {
        SCOPED_TRACE(name);
        ExpectQtPixels(dir.path() / name);
    }
}

} // namespace
} // namespace velura
