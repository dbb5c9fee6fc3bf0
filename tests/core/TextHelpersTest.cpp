#include "core/TextHelpers.h"

#include <gtest/gtest.h>

namespace torvix
{
namespace
{

const auto standIn = juce::String::charToString(TextHelpers::standIn);

// Each kind that must not reach a screen at the edges of its ranges, then its neighbours and the kinds of
// ordinary text that must.
TEST(TextHelpers, ShowsEveryControlFormatAndInvisibleCharacterAsTheStandIn)
{
    // C0, DEL and C1 controls; format characters (soft hyphen, Arabic, Syriac and Mongolian marks, the
    // zero-width ones, bidi, invisible operators, byte order mark, interlinear annotation, Kaithi,
    // Egyptian, shorthand and musical format controls); line and paragraph separators; tag characters;
    // variation selectors; Hangul fillers.
    const juce::juce_wchar replaced[] = {
        0x01,    0x07,    0x09,    0x0a,    0x0d,   0x1b,    0x1f,    0x7f,    0x80,    0x9b,
        0x9f,    0xad,    0x0600,  0x0605,  0x061c, 0x06dd,  0x070f,  0x0890,  0x08e2,  0x180e,
        0x200b,  0x200c,  0x200d,  0x200e,  0x200f, 0x202a,  0x202e,  0x2060,  0x2064,  0x2066,
        0x2069,  0x206f,  0xfeff,  0xfff9,  0xfffb, 0x110bd, 0x110cd, 0x13430, 0x13439, 0x1343f,
        0x1bca0, 0x1bca3, 0x1d173, 0x1d17a, 0x2028, 0x2029,  0xe0000, 0xe0001, 0xe0041, 0xe007f,
        0xfe00,  0xfe0f,  0xe0100, 0xe01ef, 0x115f, 0x1160,  0x3164,  0xffa0,
    };
    // The neighbours of those ranges, Hangul letters, then letters, combining marks, CJK, emoji, private
    // use and the last code point.
    const juce::juce_wchar kept[] = {
        0x20,   0x7e,    0xa0,    0xac,    0xae,   0x0606,  0x200a,   0x2010,  0x2027,  0x202f,
        0x205f, 0x2065,  0x2070,  0xfffc,  0xfffd, 0x13440, 0x1d17b,  0xdffff, 0xe0080, 0xfdff,
        0xfe10, 0xe00ff, 0xe01f0, 0x1100,  0x115e, 0x1161,  0x3163,   0x3165,  0xff9f,  0xffa1,
        0xac00, 'A',     0xe9,    0x0416,  0x05d0, 0x0627,  0x0301,   0x0345,  0x20dd,  0x4e2d,
        0x3042, 0x1f3b9, 0x1f600, 0x1f3fb, 0xe000, 0x20000, 0x10ffff,
    };
    const auto expectShown = [](juce::juce_wchar c, bool asStandIn)
    {
        const auto text = "a" + juce::String::charToString(c) + "b";
        EXPECT_EQ(TextHelpers::forDisplay(text), asStandIn ? "a" + standIn + "b" : text) << std::hex << c;
        EXPECT_EQ(TextHelpers::isControlOrInvisible(c), asStandIn) << std::hex << c;
    };
    for (const auto c : replaced)
        expectShown(c, true);
    for (const auto c : kept)
        expectShown(c, false);
}

TEST(TextHelpers, KeepsOrdinaryTextAsItIs)
{
    const auto text = juce::String::fromUTF8("Trellan-X Olvex 2.0 \xe2\x80\x93 v1.05 \xc3\xbc "
                                             "\xe4\xb8\xad\xe6\x96\x87 e\xcc\x81 \xf0\x9f\x8e\xb9");
    EXPECT_EQ(TextHelpers::forDisplay(text), text);
    EXPECT_EQ(TextHelpers::forDisplay({}), juce::String());
}

// What is printed whole keeps its lines; within them, controls and malformed UTF-8 become the stand-in.
TEST(TextHelpers, PrintedLinesKeepTheirBreaksAndNothingElse)
{
    const auto s = standIn.toStdString();
    struct Case
    {
        std::string bytes, shown;
    };
    const Case cases[] = {
        {"", ""},
        {"one\ntwo\n", "one\ntwo\n"},
        {"\n\n", "\n\n"},
        {"not expected: \x1b[2J\n", "not expected: " + s + "[2J\n"},
        {"a\tb\r\n", "a" + s + "b" + s + "\n"},
        {"a\xe2\x80\xa8"
         "b\xe2\x80\x8b"
         "c",
         "a" + s + "b" + s + "c"},
        {"\xc3\xbc\xe4\xb8\xad\xf0\x9f\x8e\xb9", "\xc3\xbc\xe4\xb8\xad\xf0\x9f\x8e\xb9"},
        {"a\xff"
         "b",
         "a" + s + "b"},
        {"a\xc3", "a" + s},
        {"\xe4\xb8"
         "a",
         s + s + "a"},
        {"\xc0\xaf", s + s},
        {"\xed\xa0\x80", s + s + s},
        {std::string("a\0b", 3), "a" + s + "b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextHelpers::linesForDisplay(c.bytes), c.shown) << c.bytes;
}

} // namespace
} // namespace torvix
