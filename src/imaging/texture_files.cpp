// Numbered file names, the rename messages, the merged-image writer and the layered PSD file.
#include "imaging/texture_files.h"
#include "platform/files.h"

#include "imaging/bitmap_ex.h"
#include "imaging/psd.h"
#include "imaging/tx_class.h"
#include "platform/message_sink.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace velura {

namespace {

namespace fs = std::filesystem;

bool EndsWithNoCase(std::string_view text, std::string_view tail)
{
    if (tail.empty() || text.size() < tail.size())
        return false;
    return std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                      });
}

// A dangling link counts as taken too: writing through it would land somewhere else.
bool Taken(const fs::path& candidate)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(candidate, ec));
}

// The number of a "_ddd" suffix above 0, or 0 when the name carries none.
int SuffixNumber(const std::string& name)
{
    const std::size_t n = name.size();
    if (n <= 4 || name[n - 4] != '_')
        return 0;
    int k = 0;
    for (std::size_t i = n - 3; i < n; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        k = k * 10 + (name[i] - '0');
    }
    return k;
}

std::string ThreeDigits(int k)
{
    std::string digits = std::to_string(k);
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), '0');
    return digits;
}

} // namespace

void TRenameMessages::Add(const std::string& line)
{
    if (!text_.empty())
        text_ += "\r\n";
    text_ += line;
}

fs::path UniqueFileName(const fs::path& name, std::string_view ext, bool fileOverWrite, TRenameMessages& renameMessages)
{
    std::string base = name.string();
    if (EndsWithNoCase(base, ext))
        base.resize(base.size() - ext.size());
    fs::path candidate = base + std::string(ext);
    if (fileOverWrite)
        return candidate;

    int k = SuffixNumber(base);
    bool suffix = k > 0;
    bool changed = false;
    while (Taken(candidate)) {
        if (suffix) {
            base.resize(base.size() - 4);
            suffix = false;
        }
        ++k;
        candidate = base + "_" + ThreeDigits(k) + std::string(ext);
        changed = true;
    }
    if (changed)
        renameMessages.Add("File name was renamed to \"" + candidate.filename().string() + "\".");
    return candidate;
}

void ShowRenameMessages(TRenameMessages& renameMessages, IMessageSink& sink)
{
    if (!renameMessages.empty())
        sink.ShowWarning(renameMessages.Text());
    renameMessages.Clear();
}

void SaveMergedImage(fs::path& fn, const Bitmap& bitmap, const TTextureOptions& options, TRenameMessages& renameMessages)
{
    const bool png = LowerExtension(fn) == ".png";
    TFMXBitmapEx image;
    image.Assign(bitmap);
    if (!png)
        image.Author = TextureAuthor; // hasAlpha stays true: 32 bits a pixel
    fs::path stem = fn;
    stem.replace_extension();
    fn = UniqueFileName(stem, png ? ".png" : ".tga", options.FileOverWrite, renameMessages);
    image.SaveToFileEx(fn);
}

std::string LayerName(int i) { return i == ShadowLayer ? "Shadow" : std::to_string(i); }

void SaveLayeredPSD(const fs::path& fn, const TTxClass& texture, const TTextureOptions& options)
{
    TPSDFile psd;
    const auto add = [&psd](std::string name, Bitmap bitmap) {
        TPSDLayer& layer = psd.Layer.emplace_back();
        layer.Name = std::move(name);
        layer.Bitmap = std::move(bitmap);
    };
    add("Base", texture.LayerBaseBitmap(options.TxWidth));
    for (int i = 0; i < TxLayerCount; ++i)
        if (texture.Tx[i].isVisible)
            add(LayerName(i), texture.LayerCopy(i));
    if (options.MeshTexure) {
        Bitmap grid(psd.Layer.front().Bitmap.Width(), psd.Layer.front().Bitmap.Height());
        DrawGrid(grid, options.TxWidth, true);
        add("Grid", std::move(grid));
    }
    psd.LayerCount = static_cast<std::uint16_t>(psd.Layer.size());
    WritePSDLayers(fn, psd);
}

} // namespace velura
