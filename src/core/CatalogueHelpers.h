#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace torvix::CatalogueHelpers
{

/** Bounds of a catalogue document. A real firmware.xml is a few KB, two levels deep, with a few entries
    per product; anything beyond these is broken or hostile. */
inline constexpr size_t maxDocumentBytes = 1024 * 1024;
inline constexpr int maxDepth = 16;
inline constexpr int maxEntries = 1000;
inline constexpr int maxElements = 10000;

/** A real entry has about five attributes (pid, name, version, fw, sha256) of tens of characters each.
    Six times as many, each up to a hundred times as long, leave the catalogue room to grow. Each
    attribute is looked up among those of its element before it is added, so their number must stay
    small: one entry of 140000 took seconds. A full document at these bounds reads in about 30 ms. */
inline constexpr int maxAttributesPerElement = 32;
inline constexpr size_t maxAttributeValueBytes = 4096;

/** Distinct element and attribute names in one document. A real one uses about ten. Each name becomes
    an identifier in the pool the whole program shares, where adding one costs more the more there are:
    a document of 79000 names, within the other bounds, took 0.2 to 0.6 s (docs/benchmarks.md). */
inline constexpr int maxNames = 256;

/** The catalogue tree of a firmware.xml document, keeping only the product's entries.

    The tree's type is the root's tag and its properties the root's attributes; it has one child per
    direct child of the root, in document order, each with its attributes as text properties and its own
    elements carried along. Attribute values are never decoded. An entry is kept when its pid attribute,
    read as its leading decimal number (0 when there is none), equals productId; a number outside the
    range of int matches no product.

    A document that is not well-formed XML, has a document type declaration, or exceeds a bound gives
    the empty "firmwares" tree, and whyRefused, when given, says which ("is not well-formed XML (line 3:
    mismatched tag)"); it is left empty for a document that was read.
*/
juce::ValueTree parseFirmwareCatalogue(const void* document, size_t numBytes, int productId,
                                       juce::String* whyRefused = nullptr);

} // namespace torvix::CatalogueHelpers
