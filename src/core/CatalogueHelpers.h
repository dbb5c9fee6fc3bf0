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
    Six times as many, each a few hundred times as long, leaves room for whatever the catalogue may
    grow, while keeping each element's attributes few enough that looking them up one by one costs
    nothing. */
inline constexpr int maxAttributesPerElement = 32;
inline constexpr size_t maxAttributeValueBytes = 4096;

/** Distinct element and attribute names in one document. A real one uses about ten. Each name becomes
    an identifier in the pool the whole program shares, where adding one costs more the more there are:
    a document of a hundred thousand names would take seconds. */
inline constexpr int maxNames = 256;

/** The catalogue tree of a firmware.xml document, keeping only the product's entries.

    The tree's type is the root's tag and its properties the root's attributes; it has one child per
    direct child of the root, in document order, each with its attributes as text properties and its own
    elements carried along. Attribute values are never decoded. An entry is kept when its pid attribute,
    read as its leading decimal number (0 when there is none), equals productId; a number outside the
    range of int matches no product.

    A document that is not well-formed XML, has a document type declaration, or exceeds a bound gives
    the empty "firmwares" tree.
*/
juce::ValueTree parseFirmwareCatalogue(const void* document, size_t numBytes, int productId);

} // namespace torvix::CatalogueHelpers
