// The reader of PSD layers. The layer records are read first and checked as a whole (counts,
// boxes, channel ids, the lengths of every channel's data and what those bytes can decode
// to) before any layer's pixels are allocated; ByteReader throws at any read past the data
// and that becomes the refusal "cut short" at the edge.
#include "imaging/psd_layers.h"

#include "imaging/byte_reader.h"
#include "imaging/image_limits.h"
#include "imaging/packbits.h"
#include "imaging/psd.h"
#include "platform/files.h"
#include "platform/memory.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <stdexcept>

namespace velura {

namespace {

constexpr std::size_t MaxFileBytes = std::size_t{1} << 30;

// A record holds at least its box, channel count, blend signature and key, four flag bytes
// and the length of its extra data.
constexpr std::size_t MinRecordBytes = 16 + 2 + 4 + 4 + 4 + 4;

// Ids of the channels a layer's pixels come from; masks (-2, -3) are passed over.
constexpr std::int16_t Transparency = -1;
constexpr std::int16_t UserMask = -2, RealUserMask = -3;

class Refused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Channel {
    std::int16_t id = 0;
    std::uint32_t length = 0; // compression word included
    std::span<const std::uint8_t> data; // its bytes, compression word first
};

struct Record {
    std::int32_t top = 0, left = 0;
    std::uint32_t width = 0, height = 0;
    std::vector<Channel> channels;
    std::uint8_t opacity = 255, flags = 0;
    std::string name;
};

struct Canvas {
    std::uint32_t width = 0, height = 0, mode = 0;
};

std::string LayerText(std::size_t i) { return "layer " + std::to_string(i + 1); }

std::int32_t I32(ByteReader& r) { return static_cast<std::int32_t>(r.U32BE()); }

const char* ModeName(std::uint32_t mode)
{
    switch (mode) {
    case 0: return "Bitmap";
    case 2: return "Indexed";
    case 4: return "CMYK";
    case 7: return "Multichannel";
    case 8: return "Duotone";
    case 9: return "Lab";
    default: return "unknown";
    }
}

// UTF-16 code units, big-endian, as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8FromUtf16BE(ByteReader& r, std::uint32_t units)
{
    std::string out;
    const auto put = [&out](std::uint32_t c) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    };
    for (std::uint32_t i = 0; i < units; ++i) {
        const std::uint32_t u = r.U16BE();
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
            const std::uint32_t low = r.U16BE();
            ++i;
            if (low >= 0xDC00 && low < 0xE000) {
                put(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                continue;
            }
            put(0xFFFD);
            continue;
        }
        put(u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
    }
    // A terminating zero some writers count in.
    while (!out.empty() && out.back() == '\0')
        out.pop_back();
    return out;
}

// The blocks after the name; only the Unicode name ("luni") is read. A damaged block ends
// the search: the name of the record stands.
void ReadExtraBlocks(ByteReader& extra, Record& record)
{
    try {
        while (extra.Remaining() >= 12) {
            const auto signature = extra.Bytes(4);
            if (std::memcmp(signature.data(), "8BIM", 4) != 0 && std::memcmp(signature.data(), "8B64", 4) != 0)
                return;
            const auto key = extra.Bytes(4);
            const std::uint32_t length = extra.U32BE();
            ByteReader block(extra.Bytes(length));
            if (std::memcmp(key.data(), "luni", 4) == 0) {
                const std::uint32_t units = block.U32BE();
                if (std::uint64_t{units} * 2 <= block.Remaining())
                    record.name = Utf8FromUtf16BE(block, units);
                return;
            }
        }
    } catch (const ReadPastEnd&) {
    }
}

Canvas ReadPreamble(ByteReader& r)
{
    if (r.Size() < 26 || std::memcmp(r.Bytes(4).data(), "8BPS", 4) != 0)
        throw Refused("not a PSD file");
    const std::uint16_t version = r.U16BE();
    if (version == 2)
        throw Refused("a large-document (PSB) file, whose layers are not read");
    if (version != 1)
        throw Refused("PSD version " + std::to_string(version) + ", which is not read");
    r.Skip(6);
    const std::uint16_t channels = r.U16BE();
    Canvas c;
    c.height = r.U32BE();
    c.width = r.U32BE();
    const std::uint16_t depth = r.U16BE();
    c.mode = r.U16BE();
    if (depth != 8)
        throw Refused(std::to_string(depth) + " bits a channel; only layers of 8 bits a channel are read");
    if (c.mode != 1 && c.mode != 3)
        throw Refused(std::string("colour mode ") + ModeName(c.mode) + "; only RGB and grey layers are read");
    if (channels == 0 || channels > MaxPSDChannels || c.width == 0 || c.height == 0 || c.width > MaxPSDSide
        || c.height > MaxPSDSide || !ImageSizeAllowed(c.width, c.height))
        throw Refused("the header declares a canvas of " + std::to_string(c.width) + " x " + std::to_string(c.height)
                      + " pixels with " + std::to_string(channels) + " channels, which is out of range");
    r.Skip(r.U32BE()); // colour mode data
    r.Skip(r.U32BE()); // image resources
    return c;
}

// The layer information: its reader and the number of layer records it says it holds.
std::size_t ReadLayerCount(ByteReader& r, ByteReader& info)
{
    ByteReader section(r.Bytes(r.U32BE()));
    if (section.Remaining() < 4)
        throw Refused("the file holds no layers");
    info = ByteReader(section.Bytes(section.U32BE()));
    if (info.Remaining() < 2)
        throw Refused("the file holds no layers");
    // A negative count says the first alpha channel holds the merged image's transparency.
    const auto count = static_cast<std::int16_t>(info.U16BE());
    const std::size_t n = count < 0 ? static_cast<std::size_t>(-static_cast<int>(count)) : static_cast<std::size_t>(count);
    if (n == 0)
        throw Refused("the file holds no layers");
    if (n > info.Remaining() / MinRecordBytes)
        throw Refused("the file says it holds " + std::to_string(n) + " layers, more than its layer records can hold");
    return n;
}

bool ColourChannel(std::int16_t id, const Canvas& c) { return id >= 0 && id < (c.mode == 3 ? 3 : 1); }

Record ReadRecord(ByteReader& info, const Canvas& c, std::size_t index)
{
    Record record;
    const std::int64_t top = I32(info), left = I32(info), bottom = I32(info), right = I32(info);
    if (bottom < top || right < left)
        throw Refused(LayerText(index) + " has a box whose bottom or right edge lies above or left of its top or left");
    if (bottom - top > MaxPSDSide || right - left > MaxPSDSide)
        throw Refused(LayerText(index) + " has a box larger than " + std::to_string(MaxPSDSide) + " pixels");
    // A paint program keeps what was moved off the canvas, but never further than a PSD side.
    if (top < -MaxPSDSide || left < -MaxPSDSide || bottom > std::int64_t{c.height} + MaxPSDSide
        || right > std::int64_t{c.width} + MaxPSDSide)
        throw Refused(LayerText(index) + " has a box far beyond the canvas");
    record.top = static_cast<std::int32_t>(top);
    record.left = static_cast<std::int32_t>(left);
    record.height = static_cast<std::uint32_t>(bottom - top);
    record.width = static_cast<std::uint32_t>(right - left);

    const std::uint16_t channels = info.U16BE();
    if (channels > MaxPSDChannels)
        throw Refused(LayerText(index) + " declares " + std::to_string(channels) + " channels");
    std::array<bool, 4> seen{}; // transparency and the colour channels
    for (std::uint16_t k = 0; k < channels; ++k) {
        Channel ch;
        ch.id = static_cast<std::int16_t>(info.U16BE());
        ch.length = info.U32BE();
        if (ch.id != Transparency && ch.id != UserMask && ch.id != RealUserMask && !ColourChannel(ch.id, c))
            throw Refused(LayerText(index) + " has a channel of id " + std::to_string(ch.id) + ", which "
                          + (c.mode == 3 ? "an RGB" : "a grey") + " layer does not have");
        if (ch.id >= Transparency) {
            bool& twice = seen[static_cast<std::size_t>(ch.id + 1)];
            if (twice)
                throw Refused(LayerText(index) + " has the channel of id " + std::to_string(ch.id) + " twice");
            twice = true;
        }
        record.channels.push_back(ch);
    }
    if (std::memcmp(info.Bytes(4).data(), "8BIM", 4) != 0)
        throw Refused(LayerText(index) + " has a damaged record (no blend-mode signature)");
    info.Skip(4); // blend mode key: every layer is read as it is, whatever its blending
    record.opacity = info.U8();
    info.Skip(1); // clipping
    record.flags = info.U8();
    info.Skip(1); // filler

    ByteReader extra(info.Bytes(info.U32BE()));
    extra.Skip(extra.U32BE()); // layer mask
    extra.Skip(extra.U32BE()); // blending ranges
    const std::uint8_t nameLength = extra.U8();
    const auto name = extra.Bytes(nameLength);
    record.name.assign(reinterpret_cast<const char*>(name.data()), name.size());
    // The name is padded to a multiple of four bytes, length byte included.
    extra.Skip(std::min<std::size_t>((4 - (1 + nameLength) % 4) % 4, extra.Remaining()));
    ReadExtraBlocks(extra, record);
    return record;
}

// Checks that the data of every channel lies in the file and can decode to the layer's box,
// and notes where it starts.
void LocateChannelData(ByteReader& info, std::vector<Record>& records)
{
    std::uint64_t pixels = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        Record& record = records[i];
        const std::uint64_t w = record.width, h = record.height;
        if (w > 0 && h > 0 && !ImageSizeAllowed(static_cast<std::int64_t>(w), static_cast<std::int64_t>(h)))
            throw Refused(LayerText(i) + " is larger than any image this program reads");
        pixels += w * h;
        for (Channel& ch : record.channels) {
            if (ch.length > info.Remaining())
                throw Refused(LayerText(i) + " has channel data beyond the end of its section");
            ch.data = info.Bytes(ch.length);
            ByteReader data(ch.data);
            if (w == 0 || h == 0 || ch.id < Transparency)
                continue;
            if (data.Remaining() < 2)
                throw Refused(LayerText(i) + " has a channel without data");
            const std::uint16_t code = data.U16BE();
            if (code == 2 || code == 3)
                throw Refused(LayerText(i) + " has ZIP-compressed channels, which are not read; save the file with "
                              "RLE compression");
            if (code > 3)
                throw Refused(LayerText(i) + " has a channel of unknown compression " + std::to_string(code));
            if (code == 0) {
                if (data.Remaining() < w * h)
                    throw Refused(LayerText(i) + " has fewer bytes in a channel than its box holds");
                continue;
            }
            if (data.Remaining() < 2 * h)
                throw Refused(LayerText(i) + " has a channel cut short in its row lengths");
            std::uint64_t packed = 0;
            for (std::uint64_t y = 0; y < h; ++y)
                packed += data.U16BE();
            // Each packet gives at most 128 bytes from at least 2.
            if (packed > data.Remaining() || packed < h * 2 * ((w + 127) / 128))
                throw Refused(LayerText(i) + " has row lengths that do not match its channel data");
        }
    }
    if (!FitsMemoryBudget(pixels * sizeof(TAlphaColor)))
        throw Refused("its layers need " + DescribeBytes(pixels * sizeof(TAlphaColor)) + ", more than is available");
}

constexpr int ShiftOf(std::int16_t id) { return id == Transparency ? 24 : 16 - 8 * id; }

// Where the rows of one channel lie, checked by LocateChannelData, and where they go.
struct ChannelRows {
    const std::uint8_t* rows = nullptr; // the first row's bytes
    std::vector<std::size_t> offset;    // PackBits: start of each row from rows, and one past the last
    int shift = 0;
    bool spread = false; // grey goes to red, green and blue
};

ChannelRows LocateRows(const Channel& ch, std::size_t height, bool grey)
{
    const std::span<const std::uint8_t> data = ch.data;
    ChannelRows c;
    const bool packed = ((data[0] << 8) | data[1]) == 1;
    c.rows = data.data() + 2 + (packed ? 2 * height : 0);
    if (packed) {
        c.offset.resize(height + 1);
        for (std::size_t y = 0; y < height; ++y)
            c.offset[y + 1] = c.offset[y] + ((std::size_t{data[2 + 2 * y]} << 8) | data[3 + 2 * y]);
    }
    c.shift = ShiftOf(ch.id);
    c.spread = grey && ch.id == 0;
    return c;
}

// Decodes the channels of one layer into its pixels, a row of every channel at a time so the
// row stays in the cache. Colour channels a layer leaves out are 0; without transparency it is
// opaque.
void DecodeLayer(const Record& record, bool grey, Bitmap& pixels)
{
    const auto w = static_cast<std::size_t>(pixels.Width());
    const auto h = static_cast<std::size_t>(pixels.Height());
    std::vector<ChannelRows> channels;
    for (const Channel& ch : record.channels)
        if (ch.id >= Transparency)
            channels.push_back(LocateRows(ch, h, grey));
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, h), [&](const tbb::blocked_range<std::size_t>& range) {
        std::vector<std::uint8_t> scratch(w);
        for (std::size_t y = range.begin(); y != range.end(); ++y) {
            TAlphaColor* px = pixels.Row(static_cast<int>(y));
            std::fill(px, px + w, 0xFF000000u);
            for (const ChannelRows& c : channels) {
                const std::uint8_t* row = c.rows + y * w;
                if (!c.offset.empty()) {
                    std::fill(scratch.begin(), scratch.end(), std::uint8_t{0});
                    PackBitsDecode({c.rows + c.offset[y], c.offset[y + 1] - c.offset[y]}, scratch);
                    row = scratch.data();
                }
                if (c.spread) {
                    for (std::size_t x = 0; x < w; ++x)
                        px[x] = (px[x] & 0xFF000000u) | (TAlphaColor{row[x]} * 0x010101u);
                    continue;
                }
                const TAlphaColor keep = ~(TAlphaColor{0xFF} << c.shift);
                for (std::size_t x = 0; x < w; ++x)
                    px[x] = (px[x] & keep) | (TAlphaColor{row[x]} << c.shift);
            }
        }
    });
}

std::vector<Record> ReadRecords(ByteReader& r, Canvas& canvas, ByteReader& info)
{
    canvas = ReadPreamble(r);
    const std::size_t count = ReadLayerCount(r, info);
    std::vector<Record> records;
    records.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        records.push_back(ReadRecord(info, canvas, i));
    return records;
}

bool Refuse(std::string* failure, const std::string& reason)
{
    if (failure)
        *failure = reason;
    return false;
}

constexpr const char* CutShort = "the file ends inside its layers (cut short or damaged)";

} // namespace

bool DecodePSDLayerNames(std::string_view bytes, std::vector<std::string>& names, std::string* failure)
{
    try {
        ByteReader r(bytes);
        Canvas canvas;
        ByteReader info(std::string_view{});
        std::vector<std::string> result;
        for (Record& record : ReadRecords(r, canvas, info))
            result.push_back(std::move(record.name));
        names = std::move(result);
        return true;
    } catch (const Refused& e) {
        return Refuse(failure, e.what());
    } catch (const ReadPastEnd&) {
        return Refuse(failure, CutShort);
    }
}

bool DecodePSDLayers(std::string_view bytes, TPSDLayers& layers, std::string* failure)
{
    try {
        ByteReader r(bytes);
        Canvas canvas;
        ByteReader info(std::string_view{});
        std::vector<Record> records = ReadRecords(r, canvas, info);
        LocateChannelData(info, records);

        TPSDLayers result;
        result.Width = static_cast<int>(canvas.width);
        result.Height = static_cast<int>(canvas.height);
        result.Layers.reserve(records.size());
        for (Record& record : records) {
            TPSDLayerImage layer;
            layer.Name = std::move(record.name);
            layer.Top = record.top;
            layer.Left = record.left;
            layer.Visible = (record.flags & 0x02) == 0;
            layer.Opacity = record.opacity;
            layer.Pixels = Bitmap(static_cast<int>(record.width), static_cast<int>(record.height));
            if (!layer.Pixels.IsEmpty())
                DecodeLayer(record, canvas.mode == 1, layer.Pixels);
            result.Layers.push_back(std::move(layer));
        }
        layers = std::move(result);
        return true;
    } catch (const Refused& e) {
        return Refuse(failure, e.what());
    } catch (const ReadPastEnd&) {
        return Refuse(failure, CutShort);
    }
}

bool ReadPSDLayers(const std::filesystem::path& file, TPSDLayers& layers, std::string* failure)
{
    return DecodePSDLayers(ReadFileOrThrow(file, MaxFileBytes), layers, failure);
}

bool ReadPSDLayerNames(const std::filesystem::path& file, std::vector<std::string>& names, std::string* failure)
{
    return DecodePSDLayerNames(ReadFileOrThrow(file, MaxFileBytes), names, failure);
}

} // namespace velura
