// The text a failed COLLADA read shows: the lines collected while the document is read, then
// the error that ended the read, in one warning.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velura::collada_detail {

inline constexpr std::string_view LineEnd = "\r\n";
// A box of more lines than this helps nobody; the read has failed long before.
inline constexpr std::size_t MaxMessageLines = 1000;

// An error that ends the read; its text follows "XML Read Error: ".
class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The collected lines. Past MaxMessageLines further lines are dropped and the text is full:
// the read has failed, and reading on could only make more lines.
class MessageText {
public:
    void Add(std::string_view line);
    // The line "XML Read Error: " what, counted past the cap.
    void AddError(std::string_view what);
    void Clear();
    bool Empty() const noexcept { return lines_ == 0; }
    bool Full() const noexcept { return full_; }
    const std::string& Text() const noexcept { return text_; }

private:
    std::string text_;
    std::size_t lines_ = 0;
    bool full_ = false;
};

// The warning of a failed read: "Collada Read Error: ", the lines, and the advice to
// translate the file to OBJ.
std::string ColladaReadWarning(const MessageText& message);

} // namespace velura::collada_detail
