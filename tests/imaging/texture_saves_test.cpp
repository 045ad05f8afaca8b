// Textures saved side by side: the files, numbered names and rename lines as saving them one
// after another gives, and a failure reported for the first texture in order.
#include "imaging/texture_saves.h"

#include "imaging/bitmap_ex.h"
#include "platform/file_error.h"
#include "support/temp_dir.h"
#include "support/thread_modes.h"

#include <gtest/gtest.h>

#include <fstream>

namespace velura {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using test::ForEachThreadMode;

constexpr int Side = 16;

// Texture i gets the opaque colour 0x010203 times i + 1, so the first two are 0xFF010203 and
// 0xFF020406. No two are alike, and a file that received another texture's pixels fails the byte
// comparison.
std::vector<TTxClass> ColouredTextures(int count)
{
    std::vector<TTxClass> textures;
    for (int i = 0; i < count; ++i)
        textures.emplace_back(0xFF000000u | static_cast<TAlphaColor>(0x10203 * (i + 1)), Side);
    return textures;
}

std::vector<fs::path> Names(const fs::path& folder, const std::vector<std::string>& files)
{
    std::vector<fs::path> names;
    for (const std::string& f : files)
        names.push_back(folder / f);
    return names;
}

// The temporary stream closes at the end of the statement, so the file is complete before a save
// looks for its name.
void Touch(const fs::path& file)
{
    std::ofstream(file) << "old";
}

TEST(SaveTexturesSideBySide, SameFilesNamesAndLinesAsOneAfterAnother)
{
    const TTextureOptions options{Side, false, false};
    const std::vector<TTxClass> textures = ColouredTextures(7);
    const std::vector<std::string> files = {"t-00.png", "t-01.png", "t-02.tga", "t-03.png", "t-04.png", "t-05.psd", "t-06.png"};
    // Both t-04.png and t-04_001.png are taken, so for that texture the first number is not free
    // either and the search has to go on.
    TempDir alone;
    // Names taken already, so that some saves are numbered and say so.
    for (const char* taken : {"t-01.png", "t-04.png", "t-04_001.png", "t-05.psd"})
        Touch(alone.path() / taken);

    std::vector<fs::path> expected = Names(alone.path(), files);
    TRenameMessages expectedLines;
    for (std::size_t i = 0; i < textures.size(); ++i)
        textures[i].TxToFile(expected[i], options, expectedLines);

    // On one thread (the saves one after another on the caller's) and on all.
    ForEachThreadMode([&] {
        // Each mode starts from a fresh folder with the same names taken; files left by the mode
        // before would take more names and change the numbering.
        TempDir together;
        for (const char* taken : {"t-01.png", "t-04.png", "t-04_001.png", "t-05.psd"})
            Touch(together.path() / taken);
        std::vector<fs::path> names = Names(together.path(), files);
        TRenameMessages lines;
        SaveTexturesSideBySide(textures, names, options, lines);
        EXPECT_EQ(lines.Text(), expectedLines.Text());
        ASSERT_EQ(names.size(), expected.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Only the file names can agree, as the two runs have different folders.
            EXPECT_EQ(names[i].filename(), expected[i].filename());
            std::ifstream a(names[i], std::ios::binary), b(expected[i], std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(a), {}}, expectedBytes{std::istreambuf_iterator<char>(b), {}};
            EXPECT_EQ(bytes, expectedBytes) << names[i];
        }
    });
    // Without at least one rename line the text comparison above would only set one empty list
    // against another.
    EXPECT_FALSE(expectedLines.empty());
}

// A file that cannot be opened reads as an empty string; binary mode keeps the bytes as they are.
std::string FileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// PNG files made beforehand are written as they are, and are the files the save would make;
// an empty one is encoded then, and other formats ignore theirs.
TEST(SaveTexturesSideBySide, PngFilesMadeBeforehandAreWrittenAsTheyAre)
{
    const TTextureOptions options{Side, false, false};
    const std::vector<TTxClass> textures = ColouredTextures(4);
    const std::vector<std::string> files = {"t-00.png", "t-01.png", "t-02.tga", "t-03.png"};
    TempDir plain, early;
    std::vector<fs::path> expected = Names(plain.path(), files);
    TRenameMessages lines;
    SaveTexturesSideBySide(textures, expected, options, lines);

    // One case per entry: a real encoding of texture 0, an empty string, text beside a TGA name
    // that must not reach the file, and text that is no PNG at all, so that finding it in the file
    // proves it was written unaltered.
    std::vector<std::string> encoded = {EncodeMergedTexturePng(textures[0], options), "", "not used",
                                        "made beforehand"};
    std::vector<fs::path> names = Names(early.path(), files);
    SaveTexturesSideBySide(textures, names, options, lines, &encoded);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(FileBytes(names[i]), FileBytes(expected[i])) << files[i];
    EXPECT_EQ(FileBytes(names[3]), "made beforehand");

    TTextureOptions empty = options;
    empty.TxWidth = 0;
    EXPECT_THROW(EncodeMergedTexturePng(textures[0], empty), std::invalid_argument);
}

TEST(SaveTexturesSideBySide, TheFirstFailureInOrderIsThrownAndTheOthersAreSaved)
{
    const TTextureOptions options{Side, false, true};
    const std::vector<TTxClass> textures = ColouredTextures(5);
    TempDir dir;
    // The folder missing is not created, so entries 1 and 3 both fail. With saves running at once
    // entry 3 may fail earlier, yet the error must name missing/b.png.
    std::vector<fs::path> names = Names(dir.path(), {"a.png", "missing/b.png", "c.png", "missing/d.png", "e.png"});
    TRenameMessages lines;
    try {
        SaveTexturesSideBySide(textures, names, options, lines);
        // FAIL returns from the test, so the checks below run only after the expected error.
        FAIL() << "no failure";
    } catch (const FileError& e) {
        EXPECT_EQ(fs::path(e.file()), dir.path() / "missing/b.png");
    }
    for (const char* written : {"a.png", "c.png", "e.png"}) {
        TFMXBitmapEx read;
        EXPECT_TRUE(read.LoadFromFileEx(dir.path() / written)) << written;
    }
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

} // namespace
} // namespace velura
