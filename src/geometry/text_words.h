// The word splitting and number rules shared by the OBJ and COLLADA readers. Locale never
// matters: numbers use "." as the decimal separator.
#pragma once

#include <cstdint>
#include <deque>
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

// A real number with "." as decimal separator; a word that is not a finite number gives 0.
double ReadReal(std::string_view word) noexcept;
// A decimal integer (optional sign, digits); a word that is not one gives 1.
std::int64_t ReadIndex(std::string_view word) noexcept;

} // namespace velura
