// Word splitting and number reading shared by the OBJ and COLLADA readers.
#include "geometry/text_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace velura {
namespace {

// Checks word splitting first, then number reading on top of it. Split feeds a table of separator,
// blank, quote and NUL cases, while ReadReal, ReadIndex and ReadInt32 get single words and answer
// a bad one with 0, 1 and no value respectively. The last test takes its expected numbers from
// SplitWords and ReadReal through RealsOneByOne, then asks ReadRealsExactly for that count, one
// more and one fewer, which holds the bulk reader to the same word rules.
std::vector<std::string> Split(std::string_view text, char separator)
{
    TWords words;
    SplitWords(text, separator, words);
    // Copied into strings before returning, because words unescaped from quotes live in the local
    // TWords.
    return {words.words.begin(), words.words.end()};
}

// The label becomes part of the test's name, so it must be unique and hold just letters, digits
// and underscores.
struct SplitCase {
    const char* label;
    // A std::string rather than a char pointer, so that a case can carry a NUL inside its text.
    std::string text;
    char separator;
    std::vector<std::string> words;
};

class SplitWordsTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitWordsTest, GivesTheWords)
{
    EXPECT_EQ(Split(GetParam().text, GetParam().separator), GetParam().words);
}

// A separator such as '/' keeps empty words, so "1//3" gives three, while runs of blanks give
// none. In the six-quote case the outer pair delimits the word and the inner four collapse to two
// quotes. The 8 characters of "v 1\0 2 3" stop at the NUL, leaving "v" and "1".
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitWordsTest,
    testing::Values(
        SplitCase{"empty_slash_part", "1//3", '/', {"1", "", "3"}},
        SplitCase{"two_parts", "1/2", '/', {"1", "2"}},
        SplitCase{"trailing_separator_adds_empty_word", "1/", '/', {"1", ""}},
        SplitCase{"two_trailing_separators", "1//", '/', {"1", "", ""}},
        SplitCase{"leading_separator", "/2", '/', {"", "2"}},
        SplitCase{"spaces_end_slash_words", "1/2 3/4", '/', {"1", "2", "3", "4"}},
        SplitCase{"double_space", "a  b", ' ', {"a", "b"}},
        SplitCase{"control_chars_skipped", "\x01\x1f a\tb \x7f", ' ', {"a", "b", "\x7f"}},
        SplitCase{"trailing_blanks_add_nothing", "a b   ", ' ', {"a", "b"}},
        SplitCase{"only_blanks", " \t ", ' ', {}},
        SplitCase{"empty", "", ' ', {}},
        SplitCase{"comma_with_blanks", "1 , 2,3", ',', {"1", "2", "3"}},
        SplitCase{"quoted_with_space", "usemtl \"my wood\" x", ' ', {"usemtl", "my wood", "x"}},
        SplitCase{"doubled_quote", "\"a\"\"b\" c", ' ', {"a\"b", "c"}},
        SplitCase{"two_doubled_quotes", "\"\"\"\"\"\"", ' ', {"\"\""}},
        SplitCase{"empty_quoted", "\"\" x", ' ', {"", "x"}},
        SplitCase{"unterminated_quote", "\"ab c", ' ', {"ab c"}},
        SplitCase{"quote_then_plain", "\"ab\"cd", ' ', {"ab", "cd"}},
        SplitCase{"quoted_slash", "\"1/2\"/3", '/', {"1/2", "3"}},
        SplitCase{"nul_ends_text", std::string("v 1\0 2 3", 8), ' ', {"v", "1"}},
        SplitCase{"nul_first", std::string("\0a", 2), ' ', {}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.label); });

TEST(SplitWordsTest, QuotedWordsSurviveLaterWords)
{
    // Unescaped words live in storage; many of them must all stay valid.
    std::string text;
    // The doubled quote makes every word need unescaping: for i = 7 the text "q""7" must read as
    // q"7.
    for (int i = 0; i < 200; ++i)
        text += "\"q\"\"" + std::to_string(i) + "\" ";
    TWords words;
    SplitWords(text, ' ', words);
    ASSERT_EQ(words.size(), 200u);
    // Compared only after the whole text is split, so that early words are read after all later
    // ones were stored.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(words[static_cast<std::size_t>(i)], "q\"" + std::to_string(i));
}

TEST(SplitWordsTest, ReusedWordsAreReplaced)
{
    TWords words;
    SplitWords("a b c", ' ', words);
    // Had the second call appended instead of replacing, there would be four words here.
    SplitWords("d", ' ', words);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0], "d");
}

struct RealCase {
    const char* word;
    double value;
};

TEST(ReadRealTest, WholeWordMustBeAFiniteNumber)
{
    // A refused word reads as 0, so the result alone cannot tell it from a real zero. Reading the
    // longest valid prefix would fail here: "1.5x" must give 0, not 1.5. Overflow gives 0 rather
    // than infinity, yet the largest finite double must come through exactly.
    const RealCase cases[] = {
        {"1.5", 1.5},   {"-2", -2},       {"+1", 1},         {"2.", 2},        {".575869", .575869},
        {"1e2", 100},   {"2.e1", 20},     {"1E2", 100},      {"-.7e+02", -70}, {".8e-001", .08},
        {"1,5", 0},     {"3.1+e2", 0},    {"3.1-e2", 0},     {"abc", 0},       {"", 0},
        {"+", 0},       {"+-1", 0},       {"++1", 0},        {"1.5x", 0},      {"nan", 0},
        {"-nan", 0},    {"inf", 0},       {"-infinity", 0},  {"1e999999", 0},  {"-1e999999", 0},
        {"0x10", 0},    {"1e-999999", 0}, {"1.7976931348623157e308", 1.7976931348623157e308},
    };
    for (const RealCase& c : cases)
        EXPECT_EQ(ReadReal(c.word), c.value) << '"' << c.word << '"';
}

TEST(ReadRealTest, IgnoresTheLocale)
{
    // A locale with a decimal comma, where the machine has one.
    const char* chosen = std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(ReadReal("1.5"), 1.5);
    EXPECT_EQ(ReadReal("1,5"), 0);
    // The locale belongs to the whole process, so it goes back to "C" before the skip below leaves
    // the function; otherwise later tests would run with a decimal comma.
    std::setlocale(LC_ALL, "C");
    if (!chosen)
        GTEST_SKIP() << "no German locale installed; the C locale was checked";
}

TEST(ReadRealTest, TenMegabytesOfDigitsAreQuick)
{
    const std::string digits(10'000'000, '7');
    const std::string fraction = "0." + digits;
    const auto start = std::chrono::steady_clock::now();
    // Ten million sevens overflow a double, hence 0, while the same digits after "0." are an
    // ordinary fraction. ReadIndex falls back to 1. All three reads share the one time limit,
    // which work growing with the square of the length would overrun.
    EXPECT_EQ(ReadReal(digits), 0); // beyond the range of a double
    EXPECT_NEAR(ReadReal(fraction), 0.7777777777777778, 1e-15);
    EXPECT_EQ(ReadIndex(digits), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

struct IndexCase {
    const char* word;
    std::int64_t value;
};

TEST(ReadIndexTest, WholeWordMustBeAnInteger)
{
    // The fallback is 1, so "1.0" alone would not show a refusal; "2a" does, since reading its
    // prefix would give 2. Both ends of the 64-bit range are accepted and one step beyond either
    // gives 1. The minimum comes from numeric_limits because its digits without the sign do not
    // fit the signed type.
    const IndexCase cases[] = {
        {"3", 3},
        {"-1", -1},
        {"+7", 7},
        {"0", 0},
        {"", 1},
        {"x", 1},
        {"1.0", 1},
        {"2a", 1},
        {"+-2", 1},
        {"--2", 1},
        {"0x10", 1},
        {"9223372036854775807", 9223372036854775807},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", 1},
        {"-9223372036854775809", 1},
        {"007", 7},
    };
    for (const IndexCase& c : cases)
        EXPECT_EQ(ReadIndex(c.word), c.value) << '"' << c.word << '"';
}

TEST(ReadInt32Test, SignAndDigitsWithinThirtyTwoBits)
{
    // Unlike ReadIndex, a bad or out-of-range word gives no value, so callers can tell it from
    // every real number, 0 included.
    const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
        {"0", 0},
        {"+5", 5},
        {"-12", -12},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"1x", std::nullopt},
        {"+-1", std::nullopt},
        {"1.0", std::nullopt},
    };
    for (const auto& [word, value] : cases)
        EXPECT_EQ(ReadInt32(word), value) << '"' << word << '"';
}

// The numbers as the word rules give them, one at a time: what the parallel read must match.
std::vector<double> RealsOneByOne(std::string_view text, char separator)
{
    std::vector<double> values;
    TWords words;
    SplitWords(text, separator, words);
    // A word that is no number still takes its place as 0, so the count is that of the words, not
    // of the valid numbers.
    for (std::size_t i = 0; i < words.size(); ++i)
        values.push_back(ReadReal(words[i]));
    return values;
}

TEST(ReadNumbersExactlyTest, ReadsOnlyTheExpectedCountAndMatchesTheWordRules)
{
    // Over a megabyte, so that the text is cut into chunks read in parallel.
    std::string large;
    // Grows past 3 MiB, starting "0", newline, tab, blank, then "1.5 2.5 " and so on, with the
    // longer gap after every seventh number. Word lengths and gaps vary, so chunk borders can fall
    // at different places within them.
    for (int i = 0; large.size() < (std::size_t{3} << 20); ++i)
        large += std::to_string(i % 1000) + (i % 7 ? ".5 " : "\n\t ");
    struct Case {
        const char* label;
        std::string text;
        char separator;
    };
    // In quoted_words the second word unescapes to 2" and reads as 0, giving 1, 0, 3. "1,2," ends
    // in an empty word and gives 1, 2, 0.
    const Case cases[] = {
        {"plain", "1 2.5 -3e2", ','},
        {"commas_as_separator", "1,2.5, -3e2", ','},
        {"quoted_words", "\"1\" \"2\"\"\" 3", ' '},
        {"trailing_separator_adds_a_word", "1,2,", ','},
        {"chunks", large, ','},
        {"empty", "", ','},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<double> expected = RealsOneByOne(c.text, c.separator);
        TNumberArray<double> read;
        ASSERT_TRUE(ReadRealsExactly(c.text, c.separator, expected.size(), read));
        // Must stop the test on a mismatch, because the std::equal below reads expected.size()
        // values from read without checking its length.
        ASSERT_EQ(read.size(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), read.data()));
        // One word more or fewer than expected reads nothing at all.
        EXPECT_FALSE(ReadRealsExactly(c.text, c.separator, expected.size() + 1, read));
        // The array still held the numbers of the successful read, so a failed call has to clear
        // it.
        EXPECT_TRUE(read.empty());
        // For the empty text, size() - 1 would wrap round to the largest std::size_t.
        if (!expected.empty()) {
            EXPECT_FALSE(ReadRealsExactly(c.text, c.separator, expected.size() - 1, read));
        }
    }

    TNumberArray<std::int32_t> indices;
    // Only a wrong word count fails the read. The four words match the count, so "x" and
    // 2147483648, one past the 32-bit maximum, are stored as 0.
    ASSERT_TRUE(ReadInt32sExactly("4 -1 x 2147483648", ',', 4, indices));
    EXPECT_EQ(std::vector<std::int32_t>(indices.data(), indices.data() + 4), (std::vector<std::int32_t>{4, -1, 0, 0}));
}

} // namespace
} // namespace velura
