#include "core/TextHelpers.h"

#include <gtest/gtest.h>

namespace torvix
{
namespace
{

TEST(TextHelpers, ShowsEveryControlAndBidiCharacterAsTheStandIn)
{
    const auto standIn = juce::String::charToString(TextHelpers::standIn);
    struct Case
    {
        juce::juce_wchar character;
        bool replaced;
    };
    const Case cases[] = {
        {0x01, true},   {0x07, true},    {0x09, true},    {0x0a, true},     {0x0d, true},    {0x1b, true},
        {0x1f, true},   {0x20, false},   {'~', false},    {0x7f, true},     {0x80, true},    {0x9b, true},
        {0x9f, true},   {0xa0, false},   {0xe9, false},   {0x061c, true},   {0x200d, false}, {0x200e, true},
        {0x200f, true}, {0x2029, false}, {0x202a, true},  {0x202e, true},   {0x202f, false}, {0x2065, false},
        {0x2066, true}, {0x2069, true},  {0x206a, false}, {0x1f3b9, false},
    };
    for (const auto& c : cases)
    {
        const auto text = "a" + juce::String::charToString(c.character) + "b";
        const auto expected = c.replaced ? "a" + standIn + "b" : text;
        EXPECT_EQ(TextHelpers::forDisplay(text), expected) << std::hex << c.character;
    }
}

TEST(TextHelpers, KeepsOrdinaryTextAsItIs)
{
    const auto text = juce::String::fromUTF8("Trellan-X Olvex 2.0 \xe2\x80\x93 v1.05 \xc3\xbc");
    EXPECT_EQ(TextHelpers::forDisplay(text), text);
    EXPECT_EQ(TextHelpers::forDisplay({}), juce::String());
}

} // namespace
} // namespace torvix
