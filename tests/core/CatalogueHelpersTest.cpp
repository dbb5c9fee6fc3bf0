/*
 * Checks how catalogue bytes held in memory become a ValueTree, and which documents are turned
 * down instead. Small builders produce documents of an exact shape or size; parse() and
 * whyRefused() hand them to parseFirmwareCatalogue, which returns a tree and can report a reason
 * through a pointer. A refusal and a "firmwares" root without matching entries look the same as
 * trees, so the refusal and limit tests also look at the reason. The tests share no state and need
 * no particular order.
 */
#include "core/CatalogueHelpers.h"

#include <gtest/gtest.h>

namespace torvix
{
namespace
{
using namespace CatalogueHelpers;

juce::ValueTree parse(const std::string& document, int productId = 171, juce::String* whyRefused = nullptr)
{
    // The length is passed along with the pointer, so a zero byte inside the string reaches the
    // parser instead of ending the document early.
    return parseFirmwareCatalogue(document.data(), document.size(), productId, whyRefused);
}

// The reason a document is refused for; empty when it is read.
juce::String whyRefused(const std::string& document)
{
    // The placeholder makes an untouched string visible: a test that expects an empty reason
    // passes only if the parser clears it.
    juce::String why = "not set";
    parse(document, 171, &why);
    return why;
}

// Tells the tree of a refused document from others: it is a valid tree, not a default-constructed
// one, and has the fixed root name with no content.
bool isEmptyFirmwares(const juce::ValueTree& catalogue)
{
    return catalogue.isValid() && catalogue.getType().toString() == "firmwares" &&
           catalogue.getNumChildren() == 0 && catalogue.getNumProperties() == 0;
}

std::string repeat(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

std::string nested(int depth)
{
    // The opening tags are matched by as many closing ones, so depth is the only thing that
    // varies: nested(2) gives <a><a></a></a>.
    return repeat("<a>", depth) + repeat("</a>", depth);
}

std::string withEntries(int count)
{
    // The pid is the one parse() asks for by default, so the entries count as matches and are not
    // filtered out.
    return "<firmwares>" + repeat(R"(<fw pid="171"/>)", count) + "</firmwares>";
}

// Attributes a0="" a1="" ... of this many distinct names.
std::string attributeList(int count)
{
    // The names must differ, because a repeated attribute would make the document malformed and
    // hide the limit being tested.
    std::string attributes;
    for (int i = 0; i < count; ++i)
        attributes += " a" + std::to_string(i) + "=\"\"";
    return attributes;
}

// Empty elements <n0/> <n1/> ... of this many distinct names.
std::string childList(int count)
{
    // Each child adds one new element name, which lets a test raise the number of distinct names
    // one at a time.
    std::string children;
    for (int i = 0; i < count; ++i)
        children += "<n" + std::to_string(i) + "/>";
    return children;
}

std::string withNameOfLength(size_t bytes)
{
    // The filler is a one-byte character, so the value's length in bytes equals the argument.
    return R"(<firmwares><fw pid="171" name=")" + std::string(bytes, 'n') + R"("/></firmwares>)";
}

// A document of exactly this many bytes, padded with a comment.
std::string ofSize(size_t size)
{
    // The fixed parts take 30 and 15 bytes, so size must be at least 45; below that the unsigned
    // subtraction wraps round to a huge count.
    const std::string head = R"(<firmwares><fw pid="171"/><!--)", tail = "--></firmwares>";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

TEST(CatalogueHelpers, BuildsTheTreeFromTheDocument)
{
    const auto catalogue = parse(R"(<?xml version="1.0" encoding="UTF-8"?>
        <!-- published daily --><?stylesheet x?>
        <list generated="today">
          <image pid="171" name="Olvex &amp; co &#x2013; &#214;" version="1.05" fw="a/b.bin" base64:blob="2000000000.AAAA">
            <notes text="carried along"><deeper/></notes>text<?pi x?>more
          </image>
          <image pid="157" name="Other"/>
          <image pid=" 0171xyz" name="Second"/>
        </list>)");

    EXPECT_EQ(catalogue.getType().toString(), "list");
    EXPECT_EQ(catalogue["generated"].toString(), "today");
    // Three images were given. The one with pid 157 is dropped, while " 0171xyz" is kept because
    // its leading number reads as 171.
    ASSERT_EQ(catalogue.getNumChildren(), 2);

    const auto first = catalogue.getChild(0);
    // Entities and character references arrive decoded: &#x2013; becomes the bytes e2 80 93 and
    // &#214; becomes c3 96.
    EXPECT_EQ(first["name"].toString(), juce::CharPointer_UTF8("Olvex & co \xe2\x80\x93 \xc3\x96"));
    EXPECT_EQ(first["fw"].toString(), "a/b.bin");
    // An attribute is text, whatever its name says: nothing is decoded or allocated for it.
    EXPECT_TRUE(first["base64:blob"].isString());
    EXPECT_EQ(first["base64:blob"].toString(), "2000000000.AAAA");
    EXPECT_EQ(first.getChild(0).getType().toString(), "notes");
    EXPECT_EQ(first.getChild(0).getChild(0).getType().toString(), "deeper");
    // The second place goes to the third image, so kept entries close up and stay in document
    // order.
    EXPECT_EQ(catalogue.getChild(1)["name"].toString(), "Second");
}

TEST(CatalogueHelpers, ReadsTheDeclaredEncoding)
{
    // In ISO-8859-1 the bytes fc and df are one character each; in the tree they must come out as
    // the two-byte UTF-8 forms c3 bc and c3 9f.
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                               "<firmwares><fw pid=\"171\" name=\"Gr\xfc\xdf\"/></firmwares>";
    EXPECT_EQ(parse(latin1).getChild(0)["name"].toString(), juce::CharPointer_UTF8("Gr\xc3\xbc\xc3\x9f"));

    // No encoding is declared here; the byte order mark at the front is what identifies the text
    // as UTF-16.
    const char16_t utf16[] = u"\xFEFF<firmwares><fw pid=\"171\" name=\"\x00FC\"/></firmwares>";
    // The size is in bytes and leaves out the literal's terminating zero, which would otherwise
    // count as content after the root element.
    const auto catalogue = parseFirmwareCatalogue(utf16, sizeof(utf16) - sizeof(char16_t), 171);
    EXPECT_EQ(catalogue.getChild(0)["name"].toString(), juce::CharPointer_UTF8("\xc3\xbc"));
}

TEST(CatalogueHelpers, RefusedDocumentsGiveTheEmptyCatalogue)
{
    // These range from a bare declaration to an entity that refers to itself, entities that expand
    // into others, and an external subset.
    const char* doctypes[] = {
        R"(<!DOCTYPE firmwares><firmwares><fw pid="171"/></firmwares>)",
        R"(<!DOCTYPE f [<!ENTITY a "&a;">]><firmwares><fw pid="171" name="&a;"/></firmwares>)",
        R"(<!DOCTYPE f [<!ENTITY a "x&amp;y"><!ENTITY b "&a;&a;&a;">]><firmwares><fw pid="171" name="&b;"/></firmwares>)",
        R"(<!DOCTYPE f SYSTEM "http://127.0.0.1:1/x.dtd"><firmwares><fw pid="171"/></firmwares>)",
    };
    for (const auto* document : doctypes)
    {
        SCOPED_TRACE(document);
        EXPECT_TRUE(isEmptyFirmwares(parse(document)));
        // The reason is the same for the harmless declaration as for the recursive entity, so it
        // is the declaration itself that is refused.
        EXPECT_EQ(whyRefused(document), "has a document type declaration");
    }

    const std::string malformed[] = {
        "",
        "firmware 171 a.bin",
        R"(<?xml version="1.0"?>)",
        R"(<firmwares><fw pid="171" name="A"/>)",
        R"(<firmwares><fw pid="171" name="&#x)",
        R"(<firmwares><fw pid="171" name="&undefined;"/></firmwares>)",
        R"(<firmwares><fw pid="171" pid="171"/></firmwares>)",
        R"(<firmwares><fw pid="171" name="&#0;"/></firmwares>)",
        std::string("<firmwares><fw pid=\"171\" name=\"\xC0\x80\"/></firmwares>"),
        std::string(R"(<firmwares><fw pid="171"/></firmwares>)") + '\0',
    };
    for (const auto& document : malformed)
    {
        SCOPED_TRACE(document);
        EXPECT_TRUE(isEmptyFirmwares(parse(document)));
        EXPECT_TRUE(whyRefused(document).startsWith("is not well-formed XML (line 1: "))
            << whyRefused(document);
    }
    EXPECT_EQ(whyRefused("<firmwares>\n<fw pid=\"171\">\n</firmwares>"),
              "is not well-formed XML (line 3: mismatched tag)");
}

TEST(CatalogueHelpers, BoundsHoldUpToTheirLimitAndNoFurther)
{
    // Each case pairs a document exactly at a limit with one just past it, so a bound that is off
    // by one in either direction fails. The exception is the case with very many attributes, whose
    // accepted document is a plain one.
    struct Case
    {
        const char* label;
        std::string atLimit, overLimit;
        const char* why;
    };
    // The attribute count and the value length share one message, so the cases for both expect
    // this text.
    const auto attributes = "has an element of more than 32 attributes or an attribute value over 4096 bytes";
    // The builders' arguments allow for what surrounds them. With 16 levels, firmwares and fw take
    // two, leaving nested(14) at the limit and nested(15) over it. The same two elements are
    // deducted from maxElements, and pid uses up one of an entry's 32 attributes.
    const Case cases[] = {
        {"depth", "<firmwares><fw pid=\"171\">" + nested(maxDepth - 2) + "</fw></firmwares>",
         "<firmwares><fw pid=\"171\">" + nested(maxDepth - 1) + "</fw></firmwares>",
         "is nested deeper than 16 levels"},
        {"entries", withEntries(maxEntries), withEntries(maxEntries + 1), "has more than 1000 entries"},
        {"elements", "<firmwares><fw pid=\"171\">" + repeat("<x/>", maxElements - 2) + "</fw></firmwares>",
         "<firmwares><fw pid=\"171\">" + repeat("<x/>", maxElements - 1) + "</fw></firmwares>",
         "has more than 10000 elements"},
        {"size", ofSize(maxDocumentBytes), ofSize(maxDocumentBytes + 1), "is over 1 MiB"},
        {"attributes of an entry",
         "<firmwares><fw pid=\"171\"" + attributeList(maxAttributesPerElement - 1) + "/></firmwares>",
         "<firmwares><fw pid=\"171\"" + attributeList(maxAttributesPerElement) + "/></firmwares>",
         attributes},
        {"attributes of the root",
         "<firmwares" + attributeList(maxAttributesPerElement) + "><fw pid=\"171\"/></firmwares>",
         "<firmwares" + attributeList(maxAttributesPerElement + 1) + "><fw pid=\"171\"/></firmwares>",
         attributes},
        // So many that the document is too large as well.
        {"attributes of the root, many", "<firmwares><fw pid=\"171\"/></firmwares>",
         "<firmwares" + attributeList(140000) + "><fw pid=\"171\"/></firmwares>", "is over 1 MiB"},
        {"attribute value", withNameOfLength(maxAttributeValueBytes),
         withNameOfLength(maxAttributeValueBytes + 1), attributes},
        // firmwares, fw, pid and further element names; over the limit by one attribute name.
        {"distinct names", "<firmwares><fw pid=\"171\">" + childList(maxNames - 3) + "</fw></firmwares>",
         "<firmwares a0=\"\"><fw pid=\"171\">" + childList(maxNames - 3) + "</fw></firmwares>",
         "has more than 256 distinct names"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // At least one, not exactly one, because the "entries" case keeps as many as the limit
        // allows.
        EXPECT_GE(parse(c.atLimit).getNumChildren(), 1);
        EXPECT_EQ(whyRefused(c.atLimit), juce::String());
        EXPECT_TRUE(isEmptyFirmwares(parse(c.overLimit)));
        EXPECT_EQ(whyRefused(c.overLimit), c.why);
    }

    // Far past the depth limit: no stack is spent on it.
    EXPECT_TRUE(isEmptyFirmwares(parse(nested(200000))));
}

TEST(CatalogueHelpers, AProductIdIsTheLeadingNumberWithinTheRangeOfInt)
{
    // One pid as written in the document, the product asked for, and whether the entry should
    // match it.
    struct Row
    {
        const char* pid;
        int productId;
        bool kept;
    };
    // The rejected rows pair a number outside the range of int with the product it would turn into
    // if it wrapped: 2147483648 would become the lowest int. The lowest int is written as
    // -2147483647 - 1 because 2147483648 does not fit an int literal. The row of many zeros shows
    // that the value counts, not the number of digits.
    const Row rows[] = {
        {"171", 171, true},
        {"171abc", 171, true},
        {" \t0171 ", 171, true},
        {"abc", 0, true}, // no number reads as 0
        {"", 0, true},
        {"+171", 171, true},
        {"2147483647", 2147483647, true},
        {"-2147483648", -2147483647 - 1, true},
        {"2147483648", -2147483647 - 1, false},
        {"-2147483649", 2147483647, false},
        {"4294967467", 171, false},           // 2^32 + 171
        {"-4294967125", 171, false},          // -2^32 + 171
        {"18446744073709551787", 171, false}, // 2^64 + 171
        {"000000000000000000000171", 171, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.pid);
        const auto document = std::string(R"(<firmwares><fw pid=")") + row.pid + R"("/></firmwares>)";
        // The document holds a single entry, so the child count is simply whether it matched.
        EXPECT_EQ(parse(document, row.productId).getNumChildren(), row.kept ? 1 : 0);
    }
}

} // namespace
} // namespace torvix
