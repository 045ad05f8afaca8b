// The command line's bytes held as text and given back: any byte string comes back whole,
// and UTF-8 reads as the text it spells.
#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <string>

namespace velura::cli {
namespace {

TEST(Arguments, AnyBytesComeBackAsTheyWere)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool utf8;
    };
    const Case cases[] = {
        {"ASCII", "out.png", true},
        {"two, three and four bytes", "\xc3\xa9t\xc3\xa9-\xe2\x82\xac-\xf0\x9f\x98\x80.png", true},
        {"a stray byte", "in\xff.png", false},
        {"a lone continuation byte", "o\x80", false},
        {"an overlong slash", "a\xc0\xaf" "b", false},
        {"an encoded surrogate", "\xed\xa0\x80", false},
        {"past U+10FFFF", "\xf4\x90\x80\x80", false},
        {"a sequence cut short", "tail\xe2\x82", false},
        {"a stray byte before UTF-8", "\xfe\xc3\xa9", false},
        {"empty", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = ArgumentText(c.bytes);
        EXPECT_EQ(ArgumentBytes(text), c.bytes);
        EXPECT_EQ(ArgumentPath(text).native(), c.bytes);
        if (c.utf8) {
            EXPECT_EQ(text, QString::fromUtf8(c.bytes.data(), static_cast<qsizetype>(c.bytes.size())));
        }
    }
    // Stray bytes never turn into a character a name could otherwise hold.
    EXPECT_EQ(ArgumentText("a\xff").size(), 2);
    EXPECT_NE(ArgumentText("a\xff"), QString::fromUtf8("a\xef\xbf\xbd"));
}

} // namespace
} // namespace velura::cli
