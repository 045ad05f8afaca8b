// Numbered file names, the rename messages, the merged-image writer and the layered PSD file.
#include "imaging/texture_files.h"
#include "platform/files.h"

#include "imaging/bitmap_ex.h"
#include "imaging/merged_rows.h"
#include "imaging/psd.h"
#include "imaging/tga.h"
#include "imaging/tx_class.h"
#include "platform/file_error.h"
#include "platform/image_codecs.h"
#include "platform/message_sink.h"
#include "platform/png_writer.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace velura {

namespace {

namespace fs = std::filesystem;

bool EndsWithNoCase(std::string_view text, std::string_view tail)
{
    // An empty tail never matches, so AskedName strips nothing when ext is empty. The length test
    // also keeps text.end() - tail.size() inside text.
    if (tail.empty() || text.size() < tail.size())
        return false;
    return std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                      [](char a, char b) {
                          // tolower is undefined for negative values, which a plain char above 127
                          // can be, hence the casts.
                          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                      });
}

// A dangling link counts as taken too: writing through it would land somewhere else.
bool Taken(const fs::path& candidate)
{
    std::error_code ec;
    // symlink_status looks at the link itself instead of following it, and the ec overload reports
    // errors without throwing.
    return fs::exists(fs::symlink_status(candidate, ec));
}

std::string RenameLine(const fs::path& written)
{
    return "File name was renamed to \"" + written.filename().string() + "\".";
}

// The name a save asks for: base with ext, a base that already ends in ext losing it first.
fs::path AskedName(const fs::path& name, std::string_view ext, std::string& base)
{
    // base is an output: the stem that UniqueFileName puts numbers on. With ext ".png", "a.PNG"
    // gives base "a" and returns "a.png", so the result takes the case of ext.
    base = name.string();
    if (EndsWithNoCase(base, ext))
        base.resize(base.size() - ext.size());
    return base + std::string(ext);
}

} // namespace

struct TRenameMessages::State {
    std::string text;
    // The name UniqueFileName handed out last and no commit has taken yet, and where the
    // line announcing it starts in text (npos: the name was not changed, no line).
    fs::path pending;
    // An offset into text, so whatever empties or replaces text has to reset it too.
    std::size_t pendingLine = std::string::npos;
};

namespace {

struct HandOut {
    // Weak, so a remembered hand-out does not keep the messages alive; lock() yields null once
    // their owner is gone.
    std::weak_ptr<TRenameMessages::State> messages;
    fs::path name;
};
// One slot per thread, shared by all TRenameMessages objects: a newer hand-out replaces the older,
// and a commit on another thread does not see it.
thread_local HandOut lastHandOut;

void AddLine(TRenameMessages::State& state, const std::string& line)
{
    // The separator goes between lines, never after the last one. HandedOut and CommittedIn both
    // rely on this when they work out where a line starts or whether it is the last.
    if (!state.text.empty())
        state.text += "\r\n";
    state.text += line;
}

// A commit of the save that asked for `asked` wrote `written`.
void CommittedIn(TRenameMessages::State& state, const fs::path& asked, const fs::path& written)
{
    const bool handedOut = !state.pending.empty() && state.pending == asked;
    // Has to be read before the reset below. Any commit uses up the pending hand-out, even one
    // that asked for a different name.
    const std::size_t line = handedOut ? state.pendingLine : std::string::npos;
    state.pending.clear();
    state.pendingLine = std::string::npos;
    // Nothing to correct: a line already announcing the asked name is still true.
    if (written == asked)
        return;
    // The old line may be cut off only if no separator follows it, otherwise later messages would
    // be lost with it.
    if (line != std::string::npos && state.text.find("\r\n", line) == std::string::npos) {
        // The line about the name handed out is the last one: it now says the name written.
        state.text.resize(line);
        // Appended directly because resize kept the "\r\n" before the line; AddLine would insert a
        // second one.
        state.text += RenameLine(written);
    } else {
        AddLine(state, RenameLine(written));
    }
}

} // namespace

TRenameMessages::TRenameMessages() : state_(std::make_shared<State>()) {}
// A copy gets its own State, so the two collect lines separately and lastHandOut still refers to
// the original's.
TRenameMessages::TRenameMessages(const TRenameMessages& other) : state_(std::make_shared<State>(*other.state_)) {}
// Assigns the contents and keeps the State object, so a hand-out that points at it weakly stays
// reachable.
TRenameMessages& TRenameMessages::operator=(const TRenameMessages& other)
{
    *state_ = *other.state_;
    return *this;
}
TRenameMessages::~TRenameMessages() = default;

void TRenameMessages::Add(const std::string& line)
{
    AddLine(*state_, line);
    // After a foreign line the hand-out is forgotten; a later commit under another name then
    // appends a new line instead of rewriting the earlier one.
    state_->pending.clear();
    state_->pendingLine = std::string::npos;
}

void TRenameMessages::Renamed(const fs::path& asked, const fs::path& written) { CommittedIn(*state_, asked, written); }

const std::string& TRenameMessages::Text() const noexcept { return state_->text; }

void TRenameMessages::Clear() noexcept
{
    state_->text.clear();
    state_->pending.clear();
    state_->pendingLine = std::string::npos;
}

void TRenameMessages::HandedOut(const fs::path& asked, const fs::path& name)
{
    State& state = *state_;
    state.pending = name;
    state.pendingLine = std::string::npos;
    if (name != asked) {
        // Computed before AddLine runs: the 2 is the length of the "\r\n" it will insert. With 40
        // characters in text, the new line starts at 42; in an empty text it starts at 0.
        state.pendingLine = state.text.empty() ? 0 : state.text.size() + 2;
        AddLine(state, RenameLine(name));
    }
    // Recorded even when the name is unchanged, since the commit may still end up under another
    // one.
    lastHandOut = HandOut{state_, name};
}

// For saves that have no TRenameMessages at hand: finds the object through this thread's last
// hand-out, and stays silent if the name differs or the object is gone.
void TRenameMessages::RenamedWhereHandedOut(const fs::path& asked, const fs::path& written)
{
    if (lastHandOut.name != asked)
        return;
    if (const std::shared_ptr<State> state = lastHandOut.messages.lock())
        CommittedIn(*state, asked, written);
}

fs::path UniqueFileName(const fs::path& name, std::string_view ext, bool fileOverWrite, TRenameMessages& renameMessages)
{
    std::string base;
    const fs::path asked = AskedName(name, ext, base);
    // Overwriting needs no free name, so nothing is handed out and no line is added.
    if (fileOverWrite)
        return asked;
    fs::path candidate = asked;
    // Tries the plain name first, then numbers from 1 upwards. The name found is not reserved; the
    // commit later reports the name really written.
    for (int attempt = 1; Taken(candidate); ++attempt)
        candidate = NumberedFileName(base, ext, attempt);
    renameMessages.HandedOut(asked, candidate);
    return candidate;
}

void ShowRenameMessages(TRenameMessages& renameMessages, IMessageSink& sink)
{
    if (!renameMessages.empty())
        sink.ShowWarning(renameMessages.Text());
    // Cleared only after the sink returns, so the lines survive if it throws.
    renameMessages.Clear();
}

void SaveMergedImage(fs::path& fn, const Bitmap& bitmap, const TTextureOptions& options, TRenameMessages& renameMessages)
{
    // Every extension other than .png is saved as TGA: "a.bmp" becomes "a.tga".
    const bool png = LowerExtension(fn) == ".png";
    fs::path stem = fn;
    stem.replace_extension();
    std::string base;
    const fs::path asked = AskedName(stem, png ? ".png" : ".tga", base);
    const SaveRule rule = options.FileOverWrite ? SaveRule::Replace : SaveRule::KeepExisting;
    if (png) {
        fn = WritePlatformImage(asked, PlatformPixels(bitmap.Width(), bitmap.Height(), bitmap.Pixels().data(),
                                                      bitmap.Pixels().size()),
                                "png", rule);
    } else {
        std::string bytes;
        try {
            bytes = EncodeTGA(bitmap, TextureAuthor, true); // 32 bits a pixel
        } catch (const std::length_error& e) {
            // Turns the encoder's size error into a FileError that carries the file name.
            throw FileError(asked.string(), e.what());
        }
        fn = WriteFileAtomically(asked, bytes, rule);
    }
    // fn now holds the name the writer returned, which may differ from asked; Renamed adds or
    // corrects a line only in that case.
    renameMessages.Renamed(asked, fn);
}

namespace {

// The encoder's rows of the merged texture, merged band by band as it asks for them.
PngRows RowsOf(const TMergedRows& merged)
{
    // Holds merged by reference, so the TMergedRows must outlive the encoder call; both callers
    // keep it as a local for that long. The returned pointer is the encoder's own scratch buffer,
    // filled here.
    return [&merged](int first, int end, std::uint32_t* scratch) {
        merged.Rows(first, end, scratch);
        return static_cast<const std::uint32_t*>(scratch);
    };
}

} // namespace

void SaveMergedTexture(fs::path& fn, const TTxClass& texture, const TTextureOptions& options,
                       TRenameMessages& renameMessages)
{
    const int side = std::max(options.TxWidth, 0);
    // Only a PNG with a positive side can be merged in bands; a negative TxWidth counts as 0 and
    // takes the whole-bitmap route.
    if (LowerExtension(fn) != ".png" || side == 0) {
        SaveMergedImage(fn, texture.MeargedBitmap32(false, options), options, renameMessages);
        return;
    }
    fs::path stem = fn;
    stem.replace_extension();
    std::string base;
    const fs::path asked = AskedName(stem, ".png", base);
    const SaveRule rule = options.FileOverWrite ? SaveRule::Replace : SaveRule::KeepExisting;
    // Ready-made bytes are written as they stand and texture is not merged, so the caller must
    // have encoded them from the same texture and side.
    if (options.EncodedPng && !options.EncodedPng->empty()) {
        fn = WriteFileAtomically(asked, *options.EncodedPng, rule);
    } else {
        const TMergedRows merged(texture, side);
        fn = WritePngRows(asked, side, side, RowsOf(merged), rule);
    }
    renameMessages.Renamed(asked, fn);
}

std::string EncodeMergedTexturePng(const TTxClass& texture, const TTextureOptions& options)
{
    // Checked before TMergedRows is built, so a refused side costs no merging.
    if (!PlatformSizeAllowed(options.TxWidth, options.TxWidth))
        throw std::invalid_argument("a texture of side " + std::to_string(options.TxWidth) + " cannot be written");
    const TMergedRows merged(texture, options.TxWidth);
    return EncodePng(options.TxWidth, options.TxWidth, RowsOf(merged));
}

std::string LayerName(int i) { return i == ShadowLayer ? "Shadow" : std::to_string(i); }

void SaveLayeredPSD(fs::path& fn, const TTxClass& texture, const TTextureOptions& options, TRenameMessages* renameMessages)
{
    TPSDFile psd;
    const auto add = [&psd](std::string name, Bitmap bitmap) {
        TPSDLayer& layer = psd.Layer.emplace_back();
        layer.Name = std::move(name);
        layer.Bitmap = std::move(bitmap);
    };
    // Must be added first: the grid below takes its size from the front layer.
    add("Base", texture.LayerBaseBitmap(options.TxWidth));
    for (int i = 0; i < TxLayerCount; ++i)
        if (texture.Tx[i].isVisible)
            add(LayerName(i), texture.LayerCopy(i));
    if (options.MeshTexure) {
        Bitmap grid(psd.Layer.front().Bitmap.Width(), psd.Layer.front().Bitmap.Height());
        DrawGrid(grid, options.TxWidth, true);
        add("Grid", std::move(grid));
    }
    // Set once all layers are in, as hidden ones are skipped and the grid is optional: a base, two
    // visible layers and a grid give 4.
    psd.LayerCount = static_cast<std::uint16_t>(psd.Layer.size());
    std::string bytes;
    try {
        bytes = EncodePSDLayers(psd);
    } catch (const std::length_error& e) {
        throw FileError(fn.string(), e.what());
    }
    // Copied because the next statement overwrites fn with the name written, and the report needs
    // both.
    const fs::path asked = fn;
    fn = WriteFileAtomically(asked, bytes, options.FileOverWrite ? SaveRule::Replace : SaveRule::KeepExisting);
    // Without a message object, the rename goes to whichever one handed out this name last on this
    // thread.
    if (renameMessages)
        renameMessages->Renamed(asked, fn);
    else
        TRenameMessages::RenamedWhereHandedOut(asked, fn);
}

} // namespace velura
