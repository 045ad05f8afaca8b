// The PSD codec: version-1, 8-bit RGB files with PackBits rows, layered or flat, and the
// reader of their merged image. Rows are encoded and decoded in parallel; the bytes never
// depend on the number of threads.
#include "imaging/psd.h"

#include "imaging/bitmap_ops.h"
#include "imaging/byte_reader.h"
#include "imaging/image_limits.h"
#include "imaging/packbits.h"
#include "imaging/resample.h"
#include "platform/file_error.h"
#include "platform/files.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <system_error>

namespace velura {

namespace {

constexpr std::size_t MaxFileBytes = std::size_t{1} << 30;
constexpr int MaxLayers = 32767; // the layer count is a positive signed 16-bit number
constexpr std::size_t MaxNameBytes = 255;

// Byte positions of the channels inside an ARGB word.
constexpr int ShiftAlpha = 24, ShiftRed = 16, ShiftGreen = 8, ShiftBlue = 0;

// Big-endian output with fixed-size fields.
class Writer {
public:
    void U8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void U16(std::uint16_t v)
    {
        U8(static_cast<std::uint8_t>(v >> 8));
        U8(static_cast<std::uint8_t>(v));
    }
    void U32(std::uint32_t v)
    {
        U16(static_cast<std::uint16_t>(v >> 16));
        U16(static_cast<std::uint16_t>(v));
    }
    void Text(std::string_view s) { out_.append(s); }
    void Zeros(std::size_t n) { out_.append(n, '\0'); }
    std::size_t Position() const { return out_.size(); }
    void PatchU32(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out_[at + i] = static_cast<char>(v >> (24 - 8 * i));
    }
    // Room for n bytes at the end, to be filled through the returned pointer.
    std::uint8_t* Grow(std::size_t n)
    {
        const std::size_t at = out_.size();
        out_.resize(at + n);
        return reinterpret_cast<std::uint8_t*>(out_.data() + at);
    }
    std::string Take() { return std::move(out_); }

private:
    std::string out_;
};

std::uint32_t Checked32(std::uint64_t v)
{
    if (v > 0xFFFFFFFFu)
        throw std::length_error("PSD section longer than 4 GiB");
    return static_cast<std::uint32_t>(v);
}

void CheckSide(int width, int height)
{
    if (width > MaxPSDSide || height > MaxPSDSide)
        throw std::length_error("larger than " + std::to_string(MaxPSDSide) + " pixels, which a PSD file cannot hold");
}

// Channel planes of a bitmap, PackBits-encoded row by row: row i of plane k is entry
// k * height + i.
class EncodedRows {
public:
    EncodedRows(const Bitmap& bitmap, std::span<const int> shifts)
        : width_(static_cast<std::size_t>(bitmap.Width())), height_(static_cast<std::size_t>(bitmap.Height())),
          stride_(PackBitsMaxEncodedSize(width_)), size_(shifts.size() * height_)
    {
        const std::size_t rows = size_.size();
        if (rows == 0 || width_ == 0)
            return;
        data_ = std::make_unique_for_overwrite<std::uint8_t[]>(rows * stride_);
        // One pixel row at a time, all of its planes, so the row is read from cache.
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, height_), [&](const tbb::blocked_range<std::size_t>& range) {
            std::vector<std::uint8_t> plane(width_);
            for (std::size_t y = range.begin(); y != range.end(); ++y) {
                const TAlphaColor* px = bitmap.Row(static_cast<int>(y));
                for (std::size_t k = 0; k < shifts.size(); ++k) {
                    const int shift = shifts[k];
                    for (std::size_t x = 0; x < width_; ++x)
                        plane[x] = static_cast<std::uint8_t>(px[x] >> shift);
                    const std::size_t i = k * height_ + y;
                    size_[i] = static_cast<std::uint16_t>(PackBitsEncode(plane, data_.get() + i * stride_));
                }
            }
        });
    }

    std::size_t Height() const { return height_; }
    // Bytes of the encoded rows of planes [first, first + count).
    std::uint64_t DataBytes(std::size_t firstPlane, std::size_t planes) const
    {
        std::uint64_t sum = 0;
        for (std::size_t i = firstPlane * height_; i < (firstPlane + planes) * height_; ++i)
            sum += size_[i];
        return sum;
    }
    void WriteCounts(Writer& w, std::size_t firstPlane, std::size_t planes) const
    {
        for (std::size_t i = firstPlane * height_; i < (firstPlane + planes) * height_; ++i)
            w.U16(size_[i]);
    }
    void WriteRows(Writer& w, std::size_t firstPlane, std::size_t planes) const
    {
        const std::size_t first = firstPlane * height_, end = (firstPlane + planes) * height_;
        std::vector<std::size_t> at(end - first + 1, 0);
        for (std::size_t i = first; i < end; ++i)
            at[i - first + 1] = at[i - first] + size_[i];
        std::uint8_t* out = w.Grow(at.back());
        if (at.back() == 0)
            return;
        tbb::parallel_for(tbb::blocked_range<std::size_t>(first, end), [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i)
                std::memcpy(out + at[i - first], data_.get() + i * stride_, size_[i]);
        });
    }

private:
    std::size_t width_, height_, stride_;
    std::vector<std::uint16_t> size_;
    std::unique_ptr<std::uint8_t[]> data_;
};

void WriteHeader(Writer& w, int width, int height)
{
    w.Text("8BPS");
    w.U16(1);
    w.Zeros(6);
    w.U16(3); // the merged image holds red, green and blue
    w.U32(static_cast<std::uint32_t>(height));
    w.U32(static_cast<std::uint32_t>(width));
    w.U16(8);
    w.U16(3);
}

void WriteColorModeAndResources(Writer& w)
{
    w.U32(0);
    const std::size_t lengthAt = w.Position();
    w.U32(0);
    // Resource blocks start and end at even positions.
    if (w.Position() % 2 != 0)
        w.U8(0);
    w.Text("8BIM");
    w.U16(1005); // resolution information
    w.U16(0);    // empty name
    w.U32(16);
    for (int i = 0; i < 2; ++i) {
        w.U32(300u << 16); // 300 as 16.16 fixed point
        w.U16(1);          // pixels per inch
        w.U16(1);          // inches
    }
    if (w.Position() % 2 != 0)
        w.U8(0);
    w.PatchU32(lengthAt, static_cast<std::uint32_t>(w.Position() - lengthAt - 4));
}

constexpr int MergedShifts[] = {ShiftRed, ShiftGreen, ShiftBlue};
constexpr int LayerShifts[] = {ShiftAlpha, ShiftRed, ShiftGreen, ShiftBlue};
constexpr std::int16_t LayerChannelIDs[] = {-1, 0, 1, 2};
constexpr int ReadShifts[] = {ShiftRed, ShiftGreen, ShiftBlue, ShiftAlpha};

void WriteMergedImage(Writer& w, const Bitmap& merged)
{
    const EncodedRows rows(merged, MergedShifts);
    w.U16(1);
    rows.WriteCounts(w, 0, 3);
    rows.WriteRows(w, 0, 3);
}

std::size_t LayersToWrite(const TPSDFile& psd) { return std::min<std::size_t>(psd.LayerCount, psd.Layer.size()); }

std::string PreparedName(const std::string& name, std::size_t index)
{
    if (name.empty())
        return "Layer" + std::to_string(index);
    return name.substr(0, MaxNameBytes);
}

} // namespace

void PrepareLayers(TPSDFile& psd)
{
    const std::size_t count = LayersToWrite(psd);
    psd.ColorMode = 3;
    psd.Depth = 8;
    psd.Channels = 4;
    psd.Width = 0;
    psd.Height = 0;
    for (std::size_t i = 0; i < count; ++i) {
        TPSDLayer& layer = psd.Layer[i];
        layer.Top = layer.Left = 0;
        layer.Width = static_cast<std::uint32_t>(layer.Bitmap.Width());
        layer.Height = static_cast<std::uint32_t>(layer.Bitmap.Height());
        layer.Channels = 4;
        layer.Channel.clear();
        for (const std::int16_t id : LayerChannelIDs)
            layer.Channel.push_back(TPSDChannel{id, 0});
        layer.BlendMode = {'n', 'o', 'r', 'm'};
        layer.Opacity = 255;
        layer.Name = PreparedName(layer.Name, i);
        psd.Width = std::max(psd.Width, layer.Bitmap.Width());
        psd.Height = std::max(psd.Height, layer.Bitmap.Height());
    }
}

void FreeLayers(TPSDFile& psd)
{
    psd.Layer.clear();
    psd.Layer.shrink_to_fit();
    psd.LayerCount = 0;
}

std::string EncodePSDImage(const Bitmap& bitmap)
{
    CheckSide(bitmap.Width(), bitmap.Height());
    Writer w;
    WriteHeader(w, bitmap.Width(), bitmap.Height());
    WriteColorModeAndResources(w);
    w.U32(6);
    w.Zeros(6);
    WriteMergedImage(w, bitmap);
    return w.Take();
}

std::string EncodePSDLayers(const TPSDFile& psd)
{
    const std::size_t count = LayersToWrite(psd);
    if (count == 0 || count > MaxLayers)
        return {};
    int width = 0, height = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Bitmap& b = psd.Layer[i].Bitmap;
        CheckSide(b.Width(), b.Height());
        width = std::max(width, b.Width());
        height = std::max(height, b.Height());
    }

    std::vector<EncodedRows> channels;
    channels.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        channels.emplace_back(psd.Layer[i].Bitmap, LayerShifts);

    Writer w;
    WriteHeader(w, width, height);
    WriteColorModeAndResources(w);

    const std::size_t sectionAt = w.Position();
    w.U32(0);
    const std::size_t layerInfoAt = w.Position();
    w.U32(0);
    w.U16(static_cast<std::uint16_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const Bitmap& b = psd.Layer[i].Bitmap;
        const EncodedRows& rows = channels[i];
        w.U32(0); // top
        w.U32(0); // left
        w.U32(static_cast<std::uint32_t>(b.Height()));
        w.U32(static_cast<std::uint32_t>(b.Width()));
        w.U16(4);
        for (std::size_t c = 0; c < 4; ++c) {
            w.U16(static_cast<std::uint16_t>(LayerChannelIDs[c]));
            w.U32(Checked32(2 + 2 * std::uint64_t{rows.Height()} + rows.DataBytes(c, 1)));
        }
        w.Text("8BIM");
        w.Text("norm");
        w.U8(255); // opacity
        w.U8(0);   // clipping
        w.U8(0);   // flags
        w.U8(0);   // filler
        const std::string name = PreparedName(psd.Layer[i].Name, i);
        const std::size_t padding = (4 - (9 + name.size()) % 4) % 4;
        w.U32(static_cast<std::uint32_t>(8 + 1 + name.size() + padding));
        w.U32(0); // layer mask data
        w.U32(0); // blending ranges
        w.U8(static_cast<std::uint8_t>(name.size()));
        w.Text(name);
        for (std::size_t p = 0; p < padding; ++p)
            w.U8(1);
    }
    for (const EncodedRows& rows : channels) {
        for (std::size_t c = 0; c < 4; ++c) {
            w.U16(1);
            rows.WriteCounts(w, c, 1);
            rows.WriteRows(w, c, 1);
        }
    }
    w.PatchU32(layerInfoAt, Checked32(w.Position() - layerInfoAt - 4));
    w.U32(0); // global layer mask
    w.PatchU32(sectionAt, Checked32(w.Position() - sectionAt - 4));
    channels.clear();

    // The merged image: every layer over opaque white at its own size, so nothing is resampled.
    Bitmap merged(width, height);
    merged.Clear(0xFFFFFFFFu);
    for (std::size_t i = 0; i < count; ++i) {
        const Bitmap& b = psd.Layer[i].Bitmap;
        if (b.IsEmpty())
            continue;
        DrawLayer(merged, b, TRectF{0, 0, static_cast<float>(b.Width()), static_cast<float>(b.Height())}, 255 / 255.0f,
                  FilterFast);
    }
    WriteMergedImage(w, merged);
    return w.Take();
}

namespace {

enum class Compression { Raw, PackBits, Other };

struct Header {
    std::uint32_t channels = 0, height = 0, width = 0, depth = 0, mode = 0;
};

// Where the rows of the merged image lie in the file, checked against its size.
struct RowTable {
    Compression compression = Compression::Other;
    std::size_t rowBytes = 0;
    std::size_t rawStart = 0;        // Raw: the first row
    std::vector<std::size_t> offset; // PackBits: start of each row, and one past the last
};

// The header and the sections before the image data; nothing when the file is not read.
std::optional<Header> ReadHeader(ByteReader& r)
{
    const auto signature = r.Bytes(4);
    if (std::memcmp(signature.data(), "8BPS", 4) != 0 || r.U16BE() != 1)
        return std::nullopt;
    r.Skip(6);
    Header h;
    h.channels = r.U16BE();
    h.height = r.U32BE();
    h.width = r.U32BE();
    h.depth = r.U16BE();
    h.mode = r.U16BE();
    if ((h.depth != 1 && h.depth != 8) || (h.mode != 0 && h.mode != 1 && h.mode != 3))
        return std::nullopt;
    if (h.channels == 0 || h.channels > MaxPSDChannels || h.width == 0 || h.height == 0 || h.width > MaxPSDSide
        || h.height > MaxPSDSide || !ImageSizeAllowed(h.width, h.height))
        return std::nullopt;
    if (r.U32BE() != 0) // colour mode data: only the modes without a palette are read
        return std::nullopt;
    r.Skip(r.U32BE()); // image resources
    // Layer and mask information: skipped whole, whatever its length.
    r.Skip(r.U32BE());
    return h;
}

// The compression code and row table; nothing when the data cannot hold the image it
// declares, which is checked before a pixel is allocated.
std::optional<RowTable> ReadRowTable(ByteReader& r, const Header& h)
{
    const std::uint16_t code = r.U16BE();
    RowTable table;
    table.compression = code == 0 ? Compression::Raw : code == 1 ? Compression::PackBits : Compression::Other;
    table.rowBytes = (std::size_t{h.width} * h.depth + 7) / 8;
    const std::uint64_t rows = std::uint64_t{h.channels} * h.height;
    const std::uint64_t rawBytes = rows * table.rowBytes;
    switch (table.compression) {
    case Compression::Raw:
        if (rawBytes > r.Remaining())
            return std::nullopt;
        table.rawStart = r.Position();
        break;
    case Compression::PackBits: {
        if (rows * 2 > r.Remaining())
            return std::nullopt;
        table.offset.resize(rows + 1);
        std::uint64_t at = r.Position() + rows * 2;
        for (std::uint64_t i = 0; i < rows; ++i) {
            table.offset[i] = static_cast<std::size_t>(at);
            at += r.U16BE();
        }
        // Each packet yields at most 128 bytes from at least 2.
        const std::uint64_t minimum = rows * 2 * ((table.rowBytes + 127) / 128);
        if (at > r.Size() || at - r.Position() < minimum)
            return std::nullopt;
        table.offset[rows] = static_cast<std::size_t>(at);
        break;
    }
    case Compression::Other:
        // Not decoded (zip): its rows stay white. Deflate shrinks at most 1032 to 1, which
        // bounds the size such a file can declare.
        if (r.Remaining() < rawBytes / 1032)
            return std::nullopt;
        break;
    }
    return table;
}

// Puts the first n bytes of a row of channel c into the pixels of an image row.
void PlaceRow(const Header& h, std::uint32_t c, const std::uint8_t* row, std::size_t n, TAlphaColor* px)
{
    if (h.mode == 0) { // one pixel a bit, most significant first; a set bit is black
        const std::size_t pixels = std::min<std::size_t>(h.width, n * 8);
        for (std::size_t x = 0; x < pixels; ++x) {
            const bool black = (row[x / 8] >> (7 - x % 8)) & 1;
            px[x] = (px[x] & 0xFF000000u) | (black ? 0u : 0x00FFFFFFu);
        }
        return;
    }
    const std::size_t pixels = std::min<std::size_t>(h.width, n);
    if (h.mode == 1 && c == 0) {
        for (std::size_t x = 0; x < pixels; ++x)
            px[x] = (px[x] & 0xFF000000u) | (TAlphaColor{row[x]} * 0x010101u);
        return;
    }
    const int shift = h.mode == 1 ? ShiftAlpha : ReadShifts[c];
    const TAlphaColor keep = ~(TAlphaColor{0xFF} << shift);
    for (std::size_t x = 0; x < pixels; ++x)
        px[x] = (px[x] & keep) | (TAlphaColor{row[x]} << shift);
}

bool ReadMerged(std::string_view bytes, Bitmap& result)
{
    ByteReader r(bytes);
    const std::optional<Header> h = ReadHeader(r);
    if (!h)
        return false;
    const std::optional<RowTable> table = ReadRowTable(r, *h);
    if (!table)
        return false;

    Bitmap image(static_cast<int>(h->width), static_cast<int>(h->height));
    image.Clear(0xFFFFFFFFu);
    if (table->compression != Compression::Other) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        // Channel 0 red, 1 green, 2 blue, 3 alpha; grey files: 0 grey, 1 alpha; others unused.
        const std::uint32_t used = std::min<std::uint32_t>(h->channels, h->mode == 1 ? 2 : 4);
        const bool packed = table->compression == Compression::PackBits;
        tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, h->height), [&](const tbb::blocked_range<std::uint32_t>& range) {
            std::vector<std::uint8_t> scratch(packed ? table->rowBytes : 0);
            for (std::uint32_t y = range.begin(); y != range.end(); ++y) {
                TAlphaColor* px = image.Row(static_cast<int>(y));
                for (std::uint32_t c = 0; c < used; ++c) {
                    const std::size_t index = std::size_t{c} * h->height + y;
                    if (packed) {
                        const std::size_t from = table->offset[index];
                        const std::size_t n = PackBitsDecode({data + from, table->offset[index + 1] - from}, scratch);
                        PlaceRow(*h, c, scratch.data(), n, px);
                    } else {
                        PlaceRow(*h, c, data + table->rawStart + index * table->rowBytes, table->rowBytes, px);
                    }
                }
            }
        });
    }
    result = std::move(image);
    return true;
}

void WriteEncoded(const std::filesystem::path& file, const auto& encode)
{
    std::string bytes;
    try {
        bytes = encode();
    } catch (const std::length_error& e) {
        throw FileError(file.string(), e.what());
    }
    WriteFileAtomically(file, bytes);
}

} // namespace

bool DecodePSDMerged(std::string_view bytes, Bitmap& bitmap)
{
    try {
        return ReadMerged(bytes, bitmap);
    } catch (const ReadPastEnd&) {
        return false;
    }
}

bool ReadPSDMerged(const std::filesystem::path& file, Bitmap& bitmap)
{
    return DecodePSDMerged(ReadFileOrThrow(file, MaxFileBytes), bitmap);
}

bool WritePSDImage(const std::filesystem::path& file, const Bitmap& bitmap)
{
    WriteEncoded(file, [&] { return EncodePSDImage(bitmap); });
    return true;
}

bool WritePSDLayers(const std::filesystem::path& file, const TPSDFile& psd)
{
    const std::size_t count = LayersToWrite(psd);
    if (count == 0 || count > MaxLayers)
        return false;
    WriteEncoded(file, [&] { return EncodePSDLayers(psd); });
    return true;
}

} // namespace velura
