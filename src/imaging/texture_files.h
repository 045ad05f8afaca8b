// The files of a texture: the rule that keeps existing files (a number added to the name),
// the messages about the names it changed, the writer of a merged image, and the layered
// PSD file of a texture.
#pragma once

#include "imaging/bitmap.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace velura {

class IMessageSink;
class TTxClass;

// The settings the texture and its files read, handed in by their owner.
struct TTextureOptions {
    int TxWidth = 512;          // side of every texture layer, in pixels
    bool MeshTexure = false;    // draw the 32 x 32 grid on previews and layered files
    bool FileOverWrite = false; // replace existing files instead of numbering new names
    // The merged texture's PNG file made beforehand (EncodeMergedTexturePng with these
    // options), written as it is by a PNG save; null or empty to encode it then.
    const std::string* EncodedPng = nullptr;
};

// The lines about file names that were changed, joined by CR LF: each says the name really
// written. One object serves all the saves of one command; its owner shows and empties it
// afterwards.
class TRenameMessages {
public:
    TRenameMessages();
    TRenameMessages(const TRenameMessages& other);
    TRenameMessages& operator=(const TRenameMessages& other);
    ~TRenameMessages();

    void Add(const std::string& line);
    // The commit of a save that asked for the name `asked` wrote `written`: nothing when they
    // are the same; otherwise the line File name was renamed to "<written without folder>".,
    // which takes the place of the line UniqueFileName added when it handed `asked` out just
    // before (the name it found free was taken by another save before the commit).
    void Renamed(const std::filesystem::path& asked, const std::filesystem::path& written);
    const std::string& Text() const noexcept;
    bool empty() const noexcept { return Text().empty(); }
    void Clear() noexcept;

    // UniqueFileName hands out name for a save that asked for `asked`, with the line about
    // it when they differ. It also remembers, on its thread, which messages it handed the
    // name out with: the texture saves choose the name before a writer that is given only
    // the name commits it, and such a writer says the change there (when those messages
    // still exist).
    void HandedOut(const std::filesystem::path& asked, const std::filesystem::path& name);
    static void RenamedWhereHandedOut(const std::filesystem::path& asked, const std::filesystem::path& written);

    struct State; // the lines, shared with the hand-out record of UniqueFileName

private:
    std::shared_ptr<State> state_;
};

// The name to write, from a name given without its extension and an extension with its dot
// (".png"). A name that still ends in ext (in any case) loses it first, so "tex.png" and
// "tex" are alike; any other dot in the name is part of it ("v1.2" + ".png" is "v1.2.png").
// With fileOverWrite the candidate is the result. Otherwise, while an entry of the
// candidate's name exists, the name is numbered: "tex" becomes "tex_001", "tex_002", ...
// (at least three digits), and a name that already ends in "_" and three digits above 000
// counts on from there ("tex_001" -> "tex_002"); NumberedFileName is that rule. A changed
// name adds the line File name was renamed to "<file name without folder>". to
// renameMessages. The name is only free at this moment: a writer that takes it must commit
// by SaveRule::KeepExisting, which moves on to the next free name when another save took it
// meanwhile (and corrects the line).
std::filesystem::path UniqueFileName(const std::filesystem::path& name, std::string_view ext, bool fileOverWrite,
                                     TRenameMessages& renameMessages);

// Shows the collected lines in one warning box when there are any, then empties them.
void ShowRenameMessages(TRenameMessages& renameMessages, IMessageSink& sink);

// The author written into the TGA files of textures and images the program saves.
inline constexpr const char* TextureAuthor = "ORBEL PROJECT Ver.3.0";

// Writes the bitmap as PNG when fn's extension is ".png" (any case), otherwise as a 32-bit
// TGA file with the author TextureAuthor; fn comes back as the name written (the extension
// ".png" or ".tga", numbered as UniqueFileName numbers it, the free name taken atomically
// when the file is committed, unless FileOverWrite). Throws FileError naming the file and
// the reason when writing fails; a failed write leaves no file and any earlier file whole.
void SaveMergedImage(std::filesystem::path& fn, const Bitmap& bitmap, const TTextureOptions& options,
                     TRenameMessages& renameMessages);

// Writes the texture's merged image without grid (TTxClass::MeargedBitmap32(false, options))
// as SaveMergedImage writes a bitmap; a PNG file is encoded from bands of rows merged as the
// encoder asks for them, so that the whole merged image is never held.
void SaveMergedTexture(std::filesystem::path& fn, const TTxClass& texture, const TTextureOptions& options,
                       TRenameMessages& renameMessages);

// The bytes of the PNG file SaveMergedTexture writes for the texture; throws
// std::invalid_argument for a TxWidth no image may have, std::bad_alloc or
// std::runtime_error when it cannot be encoded.
std::string EncodeMergedTexturePng(const TTxClass& texture, const TTextureOptions& options);

// The layer name of texture layer i in PSD files: "0" to "5", and "Shadow" for layer 6.
std::string LayerName(int i);

// Writes the texture to fn as a layered PSD file, bottom first: "Base" (the background,
// TxWidth square), each visible layer under LayerName at its own size, and "Grid" (the grid
// on a transparent TxWidth square) when MeshTexure is on; the file's merged image is those
// layers over white. With FileOverWrite fn is replaced; otherwise the file takes the first
// free name of fn's numbering when it is committed, and fn comes back as the name written,
// the change said in renameMessages (or, without them, in those that UniqueFileName last
// handed fn out with on this thread). Throws FileError naming the file and the reason; a
// failed write leaves no file and any earlier file whole.
void SaveLayeredPSD(std::filesystem::path& fn, const TTxClass& texture, const TTextureOptions& options,
                    TRenameMessages* renameMessages = nullptr);

} // namespace velura
