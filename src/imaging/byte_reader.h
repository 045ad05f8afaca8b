// One bounds-checked reader over the bytes of a file, shared by the binary codecs. Every read
// checks what is left first and throws ReadPastEnd instead of passing the end; a codec turns
// that into its refusal at its edge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

namespace velura {

class ReadPastEnd : public std::runtime_error {
public:
    ReadPastEnd() : std::runtime_error("read past the end of the data") {}
};

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data) noexcept : data_(data) {}
    explicit ByteReader(std::string_view data) noexcept
        : data_(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()) {}

    std::size_t Size() const noexcept { return data_.size(); }
    std::size_t Position() const noexcept { return pos_; }
    std::size_t Remaining() const noexcept { return data_.size() - pos_; }
    bool CanRead(std::size_t n) const noexcept { return n <= Remaining(); }

    void Seek(std::size_t position)
    {
        if (position > data_.size())
            throw ReadPastEnd();
        pos_ = position;
    }
    void Skip(std::size_t n) { Take(n); }

    std::uint8_t U8() { return data_[Take(1)]; }
    std::uint16_t U16LE()
    {
        const std::size_t p = Take(2);
        return static_cast<std::uint16_t>(data_[p] | (data_[p + 1] << 8));
    }
    std::uint16_t U16BE()
    {
        const std::size_t p = Take(2);
        return static_cast<std::uint16_t>((data_[p] << 8) | data_[p + 1]);
    }
    std::uint32_t U32LE()
    {
        const std::size_t p = Take(4);
        return static_cast<std::uint32_t>(data_[p]) | (static_cast<std::uint32_t>(data_[p + 1]) << 8)
               | (static_cast<std::uint32_t>(data_[p + 2]) << 16) | (static_cast<std::uint32_t>(data_[p + 3]) << 24);
    }
    std::uint32_t U32BE()
    {
        const std::size_t p = Take(4);
        return (static_cast<std::uint32_t>(data_[p]) << 24) | (static_cast<std::uint32_t>(data_[p + 1]) << 16)
               | (static_cast<std::uint32_t>(data_[p + 2]) << 8) | static_cast<std::uint32_t>(data_[p + 3]);
    }
    // The next n bytes, which stay owned by the underlying data.
    std::span<const std::uint8_t> Bytes(std::size_t n) { return data_.subspan(Take(n), n); }

private:
    // Position of the next n bytes, advancing past them.
    std::size_t Take(std::size_t n)
    {
        if (n > Remaining())
            throw ReadPastEnd();
        const std::size_t p = pos_;
        pos_ += n;
        return p;
    }
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

} // namespace velura
