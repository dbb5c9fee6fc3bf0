/*
 * Tables of cases check how a port name or a firmware file name is matched to a product id, what
 * is shown for an id, and which erase parameter each model carries. The id 2000 comes back when no
 * model matches a port name, and a file check against it lets the listed names pass. SCOPED_TRACE
 * names the row that failed.
 */
#include "core/ProductModels.h"
#include "core/BootloaderMessages.h"

#include <gtest/gtest.h>

#include <vector>

using namespace torvix::ProductHelpers;

// Case and outer whitespace do not matter, but inner spacing does: two spaces in a name lose the
// match. The name is searched for anywhere, so V12 counts as V1. With several names in one string,
// 157 wins over 158 and 158 over 171, whichever comes first.
TEST(ProductModels, RecognisesPortNames)
{
    struct Case
    {
        const char* name;
        int productId;
    };
    for (const auto& c :
         {Case{"Trellan-X Olvex V2", 171}, Case{"TRELLAN-X OLVEX V2.0", 171}, Case{"Trellan-X Olvex V1", 158},
          Case{"Trellan-M Olvex", 157}, Case{"Trellan-X Olvex", 2000}, Case{"Trellan-X Olvex 2.0", 2000},
          Case{"TrellanM Olvex", 2000}, Case{"Trellan-M  Olvex", 2000}, Case{"Trellan-X Olvex V12", 158},
          Case{"Trellan-X Olvex V1 Trellan-M Olvex", 157}, Case{"Trellan-M Olvex Trellan-X Olvex V1", 157},
          Case{"Trellan-X Olvex V2 Trellan-X Olvex V1", 158},
          Case{"Trellan-X Olvex V1 Trellan-X Olvex V2", 158}, Case{"", 2000},
          Case{"Torvix firmware upgrade", 2000}, Case{"  Trellan-X Olvex V2  ", 171},
          Case{"\tTrellan-M Olvex \n", 157}, Case{"   ", 2000}})
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recogniseProduct(c.name), c.productId);
    }
}

TEST(ProductModels, ChecksFirmwareFileNames)
{
    // The files are not created: just the name is under test.
    const auto dir = juce::File::getSpecialLocation(juce::File::tempDirectory);

    struct Case
    {
        const char* fileName;
        bool passes157, passes158, passes171, passes2000;
    };
    for (const auto& c :
         {Case{"TRELLAN-X_OLVEX_V2_1.05.bin", false, false, true, true},
          Case{"Trellan-M Olvex V1.10.bin", true, false, false, true},
          Case{"trellan-x olvex v1 1.02.bin", false, true, false, true},
          Case{"  Trellan-M Olvex V1.10 .bin", true, false, false, true},
          Case{"firmware.bin", false, false, false, true},
          Case{"Trellan-X Olvex.bin", false, false, false, true},
          // Names as the file chooser and the wide command line give them on Windows
          Case{"Trellan-X Olvex V2 \u30d5\u30a1\u30fc\u30e0 1.2.bin", false, false, true, true},
          Case{"\u00c5 Trellan-M \u00d6lvex.bin", false, false, false, true},
          Case{"F\u00efrmw\u00e4re \u00d6lvex 1.2.bin", false, false, false, true}})
    {
        SCOPED_TRACE(c.fileName);
        const auto file = dir.getChildFile(juce::String::fromUTF8(c.fileName));
        EXPECT_EQ(firmwareFileMatches(file, 157), c.passes157);
        EXPECT_EQ(firmwareFileMatches(file, 158), c.passes158);
        EXPECT_EQ(firmwareFileMatches(file, 171), c.passes171);
        EXPECT_EQ(firmwareFileMatches(file, 2000), c.passes2000);
        // 5 is no model's id and must behave as 2000 does.
        EXPECT_EQ(firmwareFileMatches(file, 5), c.passes2000);
    }
}

TEST(ProductModels, DisplayNamesAndPatterns)
{
    struct Case
    {
        int productId;
        const char* displayName;
        const char* pattern;
    };
    // 171 is shown as 2.0, yet recogniseProduct knows its port by V2, so a display name cannot be
    // fed back to it.
    for (const auto& c : {Case{157, "Trellan-M Olvex", "*trellan?m?olvex*"},
                          Case{158, "Trellan-X Olvex", "*trellan?x*olvex?v1*"},
                          Case{171, "Trellan-X Olvex 2.0", "*trellan?x*olvex?v2*"}, Case{2000, "Unknown", ""},
                          Case{5, "Unknown", ""}, Case{-1, "Unknown", ""}})
    {
        SCOPED_TRACE(c.productId);
        EXPECT_EQ(displayNameFor(c.productId), c.displayName);
        EXPECT_EQ(namePatternFor(c.productId), c.pattern);
    }
}

namespace torvix
{
TEST(ProductModels, EachModelErasesWithItsEntryOfTheEraseTable)
{
    std::vector<int> ids;
    for (const auto& model : ProductHelpers::productModels())
    {
        SCOPED_TRACE(model.id);
        ids.push_back(model.id);
        EXPECT_EQ(model.eraseParameter, erase15[static_cast<size_t>(model.id)]);
        EXPECT_EQ(BootloaderHelpers::eraseParameterFor(model.id), 0x70);
        // Addresses are compared, so findModel has to return the entry of the one shared table,
        // not a copy.
        EXPECT_EQ(ProductHelpers::findModel(model.id), &model);
    }
    // Order counts as well as content, so a new model has to be added here in its place.
    EXPECT_EQ(ids, (std::vector<int>{157, 158, 171}));
    EXPECT_EQ(ProductHelpers::findModel(ProductHelpers::noProduct), nullptr);
}
} // namespace torvix
