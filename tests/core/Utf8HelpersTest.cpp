#include "core/Utf8Helpers.h"
#include "core/ProductModels.h"

#include <gtest/gtest.h>

#include <string>

namespace torvix
{
namespace
{

TEST(Utf8Helpers, AcceptsWellFormedTextAndNothingElse)
{
    struct Case
    {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"TRELLAN-X_OLVEX_V2 1.05.bin", true},
        {"\xc3\xbc \xe2\x80\x93 \xef\xbf\xbd \xf0\x9f\x8e\xb9 \xf4\x8f\xbf\xbf",
         true},                      // 2, 3, 4 bytes; U+10FFFF
        {"\xed\x9f\xbf", true},      // U+D7FF
        {"\xc0\x80", false},         // overlong NUL
        {"\xc1\xbf", false},         // overlong 2 bytes
        {"\xe0\x9f\xbf", false},     // overlong 3 bytes
        {"\xf0\x8f\xbf\xbf", false}, // overlong 4 bytes
        {"\xed\xa0\x80", false},     // surrogate
        {"\xf4\x90\x80\x80", false}, // above U+10FFFF
        {"\xf5\x80\x80\x80", false},
        {"\x80", false},         // stray continuation
        {"a\xc3", false},        // cut short
        {"\xe2\x80", false},     // cut short
        {"\xe2\x28\xa1", false}, // bad continuation
        {"\xf0\x9f\x8e\x28", false},
        {"\xff", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(Utf8Helpers::isValid(c.bytes.data(), c.bytes.size()), c.valid);
    }
}

// Such a path arrives from the file chooser as raw bytes; the check must refuse it before any string
// function of JUCE reads it.
TEST(Utf8Helpers, AMalformedFileNameFailsTheNameCheck)
{
    for (const std::string name : {"TRELLAN-X_OLVEX_V2\xc0\x80xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx.bin",
                                   "TRELLAN-X_OLVEX_V2_\xed\xa0\x80.bin", "TRELLAN-X_OLVEX_V2_\xe2\x80.bin"})
    {
        SCOPED_TRACE(testing::PrintToString(name));
        const auto path = "/tmp/firmware/" + name;
        const auto file = juce::File::createFileWithoutCheckingPath(
            juce::String::fromUTF8(path.data(), static_cast<int>(path.size())));

        for (const int productId : {171, 2000})
            EXPECT_FALSE(ProductHelpers::firmwareFileMatches(file, productId)) << productId;
    }
}

} // namespace
} // namespace torvix
