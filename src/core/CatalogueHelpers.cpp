#include "core/CatalogueHelpers.h"

#include <expat.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

    // Why the parse was stopped; empty when it was not.
    const juce::String& whyRefused() const { return reason; }

private:
    static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<TreeBuilder*>(self)->start(name, attributes);
    }

    static void XMLCALL onEnd(void* self, const XML_Char*) { static_cast<TreeBuilder*>(self)->end(); }

    static void XMLCALL onDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<TreeBuilder*>(self)->refuse("has a document type declaration");
    }

    void refuse(const juce::String& why)
    {
        refused = true;
        reason = why;
        XML_StopParser(parser, XML_FALSE);
    }

    // Which bound one more element would exceed; empty when it would not.
    juce::String boundExceeded() const
    {
        const auto depth = open.size();
        const auto entries = depth == 1 ? open.front().getNumChildren() : 0;
        if (elements >= maxElements)
            return "has more than " + juce::String(maxElements) + " elements";
        if (depth >= static_cast<size_t>(maxDepth))
            return "is nested deeper than " + juce::String(maxDepth) + " levels";
        return entries >= maxEntries ? "has more than " + juce::String(maxEntries) + " entries"
                                     : juce::String();
    }

    static juce::String tooManyNames()
    {
        return "has more than " + juce::String(maxNames) + " distinct names";
    }

    static bool attributesWithinBounds(const XML_Char** attributes)
    {
        int count = 0;
        for (auto* attribute = attributes; *attribute != nullptr; attribute += 2)
            if (++count > maxAttributesPerElement || std::strlen(attribute[1]) > maxAttributeValueBytes)
                return false;
        return true;
    }

    // Each name is looked up here first: the shared pool sees every distinct name once.
    std::optional<juce::Identifier> identifierFor(const XML_Char* name)
    {
        const std::string_view text(name);
        if (const auto known = names.find(text); known != names.end())
            return known->second;

        if (names.size() >= static_cast<size_t>(maxNames))
            return std::nullopt;

        const juce::Identifier identifier(juce::String::fromUTF8(name, static_cast<int>(text.size())));
        return names.emplace(std::string(text), identifier).first->second;
    }

    void start(const XML_Char* name, const XML_Char** attributes)
    {
        if (const auto bound = boundExceeded(); bound.isNotEmpty())
            return refuse(bound);
        if (!attributesWithinBounds(attributes))
            return refuse("has an element of more than " + juce::String(maxAttributesPerElement) +
                          " attributes or an attribute value over " +
                          juce::String(static_cast<juce::int64>(maxAttributeValueBytes)) + " bytes");
        const auto type = identifierFor(name);
        if (!type)
            return refuse(tooManyNames());

        ++elements;
        juce::ValueTree element{*type};
        for (auto* attribute = attributes; *attribute != nullptr; attribute += 2)
        {
            const auto property = identifierFor(attribute[0]);
            if (!property)
                return refuse(tooManyNames());
            element.setProperty(*property, juce::String::fromUTF8(attribute[1]), nullptr);
        }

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
    std::map<std::string, juce::Identifier, std::less<>> names;
    int elements = 0;
    bool refused = false;
    juce::String reason;
};

juce::ValueTree parseDocument(const void* document, size_t numBytes, juce::String& whyRefused)
{
    if (numBytes > maxDocumentBytes)
    {
        whyRefused = "is over " + juce::String(maxDocumentBytes / (1024 * 1024)) + " MiB";
        return {};
    }

    const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                              XML_ParserFree);
    if (parser == nullptr)
    {
        whyRefused = "could not be parsed: out of memory";
        return {};
    }

    TreeBuilder builder(parser.get());
    const auto status =
        XML_Parse(parser.get(), static_cast<const char*>(document), static_cast<int>(numBytes), XML_TRUE);
    if (status == XML_STATUS_OK)
        return builder.takeRoot();

    whyRefused = builder.whyRefused().isNotEmpty()
                     ? builder.whyRefused()
                     : "is not well-formed XML (line " +
                           juce::String(static_cast<juce::int64>(XML_GetCurrentLineNumber(parser.get()))) +
                           ": " + juce::String(XML_ErrorString(XML_GetErrorCode(parser.get()))) + ")";
    return {};
}

// The entry's product id as the catalogue writes it: the leading decimal number of the text (after
// white space, with an optional sign), 0 when there is none. A number outside the range of int is no
// id: cut down to it, it could name any product.
std::optional<int> productIdOf(const juce::ValueTree& entry)
{
    using Limits = std::numeric_limits<int>;
    const auto text = entry["pid"].toString();
    // Beyond its own range strtoll gives its largest or smallest value, outside int's as well.
    const auto value = std::strtoll(text.toRawUTF8(), nullptr, 10);
    if (value < Limits::min() || value > Limits::max())
        return std::nullopt;
    return static_cast<int>(value);
}
} // namespace

juce::ValueTree parseFirmwareCatalogue(const void* document, size_t numBytes, int productId,
                                       juce::String* whyRefused)
{
    juce::String why;
    auto catalogue = parseDocument(document, numBytes, why);
    if (whyRefused != nullptr)
        *whyRefused = why;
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
