#include "core/CatalogueHelpers.h"

#include <expat.h>

#include <memory>
#include <vector>

namespace torvix::CatalogueHelpers
{

namespace
{
// Builds the tree while expat parses. Expat checks well-formedness and the text encoding, expands only
// the predefined entities and character references, and hands over names and values as valid UTF-8.
class TreeBuilder
{
public:
    explicit TreeBuilder(XML_Parser parserToUse) : parser(parserToUse)
    {
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, onStart, onEnd);
        // A document type declaration is where entity definitions, and with them every expansion
        // attack, would come from: a catalogue never has one.
        XML_SetStartDoctypeDeclHandler(parser, onDoctype);
        XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }

    juce::ValueTree takeRoot() { return refused ? juce::ValueTree() : root; }

private:
    static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<TreeBuilder*>(self)->start(name, attributes);
    }

    static void XMLCALL onEnd(void* self, const XML_Char*) { static_cast<TreeBuilder*>(self)->end(); }

    static void XMLCALL onDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<TreeBuilder*>(self)->refuse();
    }

    void refuse()
    {
        refused = true;
        XML_StopParser(parser, XML_FALSE);
    }

    bool withinBounds() const
    {
        const auto depth = open.size();
        const auto entries = depth == 1 ? open.front().getNumChildren() : 0;
        return elements < maxElements && depth < static_cast<size_t>(maxDepth) && entries < maxEntries;
    }

    void start(const XML_Char* name, const XML_Char** attributes)
    {
        if (!withinBounds())
            return refuse();

        ++elements;
        juce::ValueTree element{juce::Identifier(juce::String::fromUTF8(name))};
        for (auto* attribute = attributes; *attribute != nullptr; attribute += 2)
            element.setProperty(juce::Identifier(juce::String::fromUTF8(attribute[0])),
                                juce::String::fromUTF8(attribute[1]), nullptr);

        if (open.empty())
            root = element;
        else
            open.back().appendChild(element, nullptr);

        open.push_back(element);
    }

    void end()
    {
        // Expat still reports the end of an empty element whose start was refused.
        if (!refused)
            open.pop_back();
    }

    XML_Parser parser;
    juce::ValueTree root;
    std::vector<juce::ValueTree> open;
    int elements = 0;
    bool refused = false;
};

juce::ValueTree parseDocument(const void* document, size_t numBytes)
{
    if (numBytes > maxDocumentBytes)
        return {};

    const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                              XML_ParserFree);
    if (parser == nullptr)
        return {};

    TreeBuilder builder(parser.get());
    const auto status =
        XML_Parse(parser.get(), static_cast<const char*>(document), static_cast<int>(numBytes), XML_TRUE);

    return status == XML_STATUS_OK ? builder.takeRoot() : juce::ValueTree();
}

// The entry's product id as the catalogue writes it: the leading decimal number of the text, 0 when
// there is none.
int productIdOf(const juce::ValueTree& entry)
{
    return static_cast<int>(entry["pid"]);
}
} // namespace

juce::ValueTree parseFirmwareCatalogue(const void* document, size_t numBytes, int productId)
{
    auto catalogue = parseDocument(document, numBytes);
    if (!catalogue.isValid())
        return juce::ValueTree("firmwares");

    // Collected first and removed afterwards, so the removals do not disturb the scan.
    juce::Array<juce::ValueTree> otherProducts;
    for (const auto& entry : catalogue)
        if (productIdOf(entry) != productId)
            otherProducts.add(entry);

    for (const auto& entry : otherProducts)
        catalogue.removeChild(entry, nullptr);

    return catalogue;
}

} // namespace torvix::CatalogueHelpers
