/*
 * Checks how version texts are ordered and how the newest entry of a firmware list is picked by
 * that order, whatever the order of the list.
 */
#include "core/VersionHelpers.h"

#include <gtest/gtest.h>

namespace torvix
{
namespace
{

TEST(VersionHelpers, ComparesDottedNumbersAsNumbers)
{
    struct Case
    {
        const char* a;
        const char* b;
        int order;
    };
    // Parts are compared as numbers, so 1.11 is above 1.9, and a missing part counts as 0. The
    // last row has 23 digits in its first part, more than a 64-bit integer holds, and differs only
    // in the final one.
    const Case cases[] = {
        {"1.11", "1.9", 1},
        {"1.10", "1.09", 1},
        {"1.05", "1.5", 0},
        {"2", "2.0", 0},
        {"2.0.1", "2.0", 1},
        {"0.9", "1.0", -1},
        {"10.0", "9.99", 1},
        {"1.2beta", "1.2", 0},
        {"", "0", 0},
        {"x", "1", -1},
        {"99999999999999999999999.1", "99999999999999999999998.9", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.a) + " vs " + c.b);
        const auto order = VersionHelpers::compare(c.a, c.b);
        // Only the sign of the result counts, so it is reduced to -1, 0 or 1. Swapping the two
        // sides must turn it round.
        EXPECT_EQ((order > 0) - (order < 0), c.order);
        const auto reverse = VersionHelpers::compare(c.b, c.a);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.order);
    }
}

TEST(VersionHelpers, TheNewestEntryIsFoundWhereverTheServerListsIt)
{
    const auto catalogueOf = [](std::initializer_list<const char*> versions)
    {
        juce::ValueTree catalogue("firmwares");
        for (const auto* version : versions)
            catalogue.appendChild(juce::ValueTree("fw", {{"version", version}}), nullptr);
        return catalogue;
    };
    EXPECT_EQ(VersionHelpers::newestIndex(catalogueOf({"1.11", "1.10", "1.09"})), 0);
    EXPECT_EQ(VersionHelpers::newestIndex(catalogueOf({"1.09", "1.10", "1.11"})), 2);
    EXPECT_EQ(VersionHelpers::newestIndex(catalogueOf({"1.9", "1.10", "1.2"})), 1);
    EXPECT_EQ(VersionHelpers::newestIndex(catalogueOf({"1.5", "2.0", "2.00", "1.05"})), 1); // ties: first
    EXPECT_EQ(VersionHelpers::newestIndex(catalogueOf({})), -1);
}

} // namespace
} // namespace torvix
