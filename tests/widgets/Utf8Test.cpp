// Text from outside is checked as strict UTF-8 before it becomes a string: JUCE's own check lets
// through forms its strings then copy past their buffers.
#include "vimbrel/Utf8.h"

#include <gtest/gtest.h>
#include <string>

TEST (Utf8, OnlyWellFormedTextPasses)
{
    struct Case
    {
        std::string bytes;
        bool wellFormed;
    };
    const Case cases[] {
        { "", true },
        { "plain ascii", true },
        { "\xc3\xa9t\xc3\xa9", true },              // two-byte
        { "\xe2\x86\x92", true },                   // three-byte arrow
        { "\xf0\x9f\x8e\xb9", true },               // four-byte
        { "\xf4\x8f\xbf\xbf", true },               // U+10FFFF, the last code point
        { "\xc1\x84", false },                      // overlong 'D'
        { "\xc0\x80", false },                      // overlong NUL
        { "\xe0\x80\xaf", false },                  // overlong three-byte
        { "\xf0\x80\x80\xaf", false },              // overlong four-byte
        { "\xed\xa0\x80", false },                  // a surrogate
        { "\xf4\x90\x80\x80", false },              // past U+10FFFF
        { "\xf8\x88\x80\x80\x80", false },          // five-byte form
        { "\x80", false },                          // a lone continuation
        { "\xc3", false },                          // cut short at the end
        { "ok\xe2\x86", false },                    // cut short after text
        { "\xe2\x28\xa1", false },                  // broken continuation
    };
    for (const auto& c : cases)
        EXPECT_EQ (vimbrel::isWellFormedUtf8 (c.bytes.data(), c.bytes.size()), c.wellFormed) << testing::PrintToString (c.bytes);
    EXPECT_TRUE (vimbrel::isWellFormedUtf8 (nullptr, 0));
    EXPECT_FALSE (vimbrel::isWellFormedUtf8 (nullptr, 3));
}
