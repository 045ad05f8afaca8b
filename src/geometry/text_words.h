// The word splitting, text and number rules shared by the OBJ and COLLADA readers. Locale
// never matters: numbers use "." as the decimal separator.
#pragma once

#include "platform/memory.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velura {

// The words of one text. Most words are views into the text; a quoted word with doubled
// quotes inside is unescaped into storage, whose strings never move.
struct TWords {
    std::vector<std::string_view> words;
    std::deque<std::string> storage;
    void clear()
    {
        words.clear();
        storage.clear();
    }
    std::size_t size() const noexcept { return words.size(); }
    std::string_view operator[](std::size_t i) const noexcept { return words[i]; }
};

// Cuts text into words at the separator (a space, slash or comma): leading characters of
// code 1..32 are skipped; a word starting with a double quote runs to the closing quote (a
// doubled quote inside stands for one); any other word runs to the next character of code 32
// or less or to the separator; a separator as the last character adds an empty word. The
// words replace out's content.
void SplitWords(std::string_view text, char separator, TWords& out);

namespace text_words_detail {
// Codes 1 to 32 separate words.
constexpr bool IsBlank(char c) noexcept
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}

constexpr bool EndsPlainWord(char c, char separator) noexcept
{
    return static_cast<unsigned char>(c) <= 32 || c == separator;
}

} // namespace text_words_detail

// Visits the words of text as SplitWords cuts them, without storing them: a word is a view
// into text, or into scratch for a quoted word with doubled quotes, valid during the visit.
// visit returns false to stop early. The text must hold no NUL (SplitWords cuts it there).
template <class Visit>
void ForEachWord(std::string_view text, char separator, std::string& scratch, Visit&& visit)
{
    const std::size_t n = text.size();
    std::size_t pos = 0;
    while (pos < n && text_words_detail::IsBlank(text[pos]))
        ++pos;
    while (pos < n) {
        std::string_view word;
        if (text[pos] == '"') {
            ++pos;
            const std::size_t start = pos;
            bool unescaped = false;
            std::size_t runStart = start;
            std::size_t end = n;
            while (pos < n) {
                if (text[pos] != '"') {
                    ++pos;
                    continue;
                }
                if (pos + 1 < n && text[pos + 1] == '"') {
                    if (!unescaped)
                        scratch.clear();
                    unescaped = true;
                    scratch.append(text.substr(runStart, pos + 1 - runStart));
                    pos += 2;
                    runStart = pos;
                    continue;
                }
                end = pos;
                ++pos;
                break;
            }
            if (unescaped) {
                scratch.append(text.substr(runStart, end - runStart));
                word = scratch;
            } else {
                word = text.substr(start, end - start);
            }
        } else {
            const std::size_t start = pos;
            while (pos < n && !text_words_detail::EndsPlainWord(text[pos], separator))
                ++pos;
            word = text.substr(start, pos - start);
        }
        if (!visit(word))
            return;
        while (pos < n && text_words_detail::IsBlank(text[pos]))
            ++pos;
        if (pos < n && text[pos] == separator) {
            const bool last = pos + 1 == n;
            ++pos;
            while (pos < n && text_words_detail::IsBlank(text[pos]))
                ++pos;
            if (last && !visit(std::string_view{}))
                return;
        }
    }
}


// The number of words ForEachWord visits, counting no further than limit + 1.
std::size_t CountWordsUpTo(std::string_view text, char separator, std::size_t limit);

// A real number with "." as decimal separator; a word that is not a finite number gives 0.
double ReadReal(std::string_view word) noexcept;
// A decimal integer (optional sign, digits); a word that is not one gives 1.
std::int64_t ReadIndex(std::string_view word) noexcept;
// A decimal integer of 32 bits: an optional sign, then digits and nothing else.
std::optional<std::int32_t> ReadInt32(std::string_view word) noexcept;

// The text with A..Z turned to a..z and every other byte as it is.
std::string AsciiLower(std::string_view text);

// Where the first invalid UTF-8 sequence of text starts, if any.
std::optional<std::size_t> FirstInvalidUtf8(std::string_view text);

// An array of numbers read from one text. It stays uninitialised until the read fills it,
// so its pages are first touched by the threads that fill them.
template <class T>
class TNumberArray {
public:
    void Allocate(std::size_t size)
    {
        data_ = std::make_unique_for_overwrite<T[]>(size);
        size_ = size;
        PreferLargePages(data_.get(), size * sizeof(T));
    }
    void Clear() noexcept
    {
        data_.reset();
        size_ = 0;
    }
    T* data() noexcept { return data_.get(); }
    const T* data() const noexcept { return data_.get(); }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    T& operator[](std::size_t i) noexcept { return data_[i]; }

private:
    std::unique_ptr<T[]> data_;
    std::size_t size_ = 0;
};

// Reads the words of text into out when there are exactly `expected` of them; otherwise
// leaves out empty and allocates nothing, whatever a count in the file claims. Reals read as
// ReadReal does; integers as ReadInt32, a word that is not one giving 0. Long texts without
// quotes are read in parallel; the result never depends on the number of threads.
bool ReadRealsExactly(std::string_view text, char separator, std::size_t expected, TNumberArray<double>& out);
bool ReadInt32sExactly(std::string_view text, char separator, std::size_t expected, TNumberArray<std::int32_t>& out);

} // namespace velura
