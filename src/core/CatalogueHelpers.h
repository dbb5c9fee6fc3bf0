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

/** The catalogue tree of a firmware.xml document, keeping only the product's entries.

    The tree's type is the root's tag and its properties the root's attributes; it has one child per
    direct child of the root, in document order, each with its attributes as text properties and its own
    elements carried along. Attribute values are never decoded. An entry is kept when its pid attribute,
    read as its leading decimal number (0 when there is none), equals productId.

    A document that is not well-formed XML, has a document type declaration, or exceeds a bound gives
    the empty "firmwares" tree.
*/
juce::ValueTree parseFirmwareCatalogue(const void* document, size_t numBytes, int productId);

} // namespace torvix::CatalogueHelpers
