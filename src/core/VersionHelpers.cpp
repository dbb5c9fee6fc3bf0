#include "core/VersionHelpers.h"

namespace torvix::VersionHelpers
{

namespace
{
// The leading digits of a part without their leading zeros: compared by length, then digit by digit, so
// that no number is too long to compare.
juce::String numberOf(const juce::String& part)
{
    return part.initialSectionContainingOnly("0123456789").trimCharactersAtStart("0");
}

int compareNumbers(const juce::String& a, const juce::String& b)
{
    if (a.length() != b.length())
        return a.length() < b.length() ? -1 : 1;
    return a.compare(b);
}
} // namespace

int compare(const juce::String& a, const juce::String& b)
{
    const auto partsOfA = juce::StringArray::fromTokens(a, ".", "");
    const auto partsOfB = juce::StringArray::fromTokens(b, ".", "");
    for (int i = 0; i < juce::jmax(partsOfA.size(), partsOfB.size()); ++i)
        if (const auto order = compareNumbers(numberOf(partsOfA[i]), numberOf(partsOfB[i])); order != 0)
            return order;
    return 0;
}

int newestIndex(const juce::ValueTree& catalogue)
{
    int newest = -1;
    for (int i = 0; i < catalogue.getNumChildren(); ++i)
        if (newest < 0 || compare(catalogue.getChild(i)["version"].toString(),
                                  catalogue.getChild(newest)["version"].toString()) > 0)
            newest = i;
    return newest;
}

} // namespace torvix::VersionHelpers
