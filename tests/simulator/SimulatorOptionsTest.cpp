/*
 * Checks how the simulator's command line turns into options, and that its texts name the models
 * correctly. One table holds the argument lists with the options expected from each, and a single
 * loop parses and compares them; rows that must be refused are checked for an error message only.
 * The second test walks the product table, so a newly added model is covered without a change
 * here.
 */
#include "simulator/SimulatorOptions.h"
#include "core/ProductModels.h"
#include "simulator/ControllerWindow.h"

#include <gtest/gtest.h>

namespace torvix
{
namespace
{

TEST(SimulatorOptions, CommandLines)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // The folders expected when a tour is given none. Plain runs expect "tour" as well, so the
    // folder is set even when no tour is asked for.
    const auto tour = cwd.getChildFile("tour");
    const auto recoveryTour = cwd.getChildFile("recovery-tour");

    using Signature = FirmwareServer::CatalogueSignature;
    // One command line and what parsing it must give. The last two members have defaults, so a row
    // names them only when it expects another catalogue or a screen check folder; without one, the
    // folder must equal an empty juce::File.
    struct Case
    {
        juce::StringArray arguments;
        int productId;
        bool stuck;
        bool tour;
        bool recoveryTour;
        juce::File folder;
        bool error;
        Signature catalogue = Signature::valid;
        juce::File screenCheck = {};
    };

    // The recovery tour implies the other two flags: "--recovery-tour" alone expects stuck, tour
    // and recoveryTour all true. A relative folder is taken from the working directory, so
    // "pictures" becomes cwd/pictures, while an absolute one stays as it is. In "--model --tour"
    // the second word is an option and must not be taken as the model's value. In refused rows the
    // values besides the error flag are mere fillers.
    const Case cases[] = {
        {{}, 171, false, false, false, tour, false},
        {{"--model", "157"}, 157, false, false, false, tour, false},
        {{"--model", "158", "--tour"}, 158, false, true, false, tour, false},
        {{"--tour", "--model", "157"}, 157, false, true, false, tour, false},
        {{"--tour", "pictures"}, 171, false, true, false, cwd.getChildFile("pictures"), false},
        {{"--tour", "/tmp/tour pictures"}, 171, false, true, false, juce::File("/tmp/tour pictures"), false},
        {{"--stuck"}, 171, true, false, false, tour, false},
        {{"--stuck", "--tour"}, 171, true, true, false, tour, false},
        {{"--recovery-tour"}, 171, true, true, true, recoveryTour, false},
        {{"--recovery-tour", "way-back", "--model", "157"},
         157,
         true,
         true,
         true,
         cwd.getChildFile("way-back"),
         false},
        {{"--model", "170"}, 171, false, false, false, tour, true},
        {{"--model"}, 171, false, false, false, tour, true},
        {{"--model", "--tour"}, 171, false, false, false, tour, true},
        {{"--models", "157"}, 171, false, false, false, tour, true},
        {{"--tour", "--recovery-tour"}, 171, false, false, false, tour, true},
        {{"--recovery-tour", "--tour"}, 171, false, false, false, tour, true},
        {{"--catalogue", "unsigned"}, 171, false, false, false, tour, false, Signature::missing},
        {{"--catalogue=tampered", "--model=157"}, 157, false, false, false, tour, false, Signature::tampered},
        {{"--stuck", "--catalogue", "signed", "--tour"}, 171, true, true, false, tour, false},
        {{"--catalogue", "forged"}, 171, false, false, false, tour, true},
        {{"--catalogue"}, 171, false, false, false, tour, true},
        // A tour would end at the refusal it cannot answer.
        {{"--catalogue", "tampered", "--tour"}, 171, false, false, false, tour, true},
        {{"--recovery-tour", "--catalogue", "unsigned"}, 171, false, false, false, tour, true},
        {{"--tour", "--screen-check", "screen"},
         171,
         false,
         true,
         false,
         tour,
         false,
         Signature::valid,
         cwd.getChildFile("screen")},
        {{"--screen-check=grabs", "--recovery-tour"},
         171,
         true,
         true,
         true,
         recoveryTour,
         false,
         Signature::valid,
         cwd.getChildFile("grabs")},
        // Only a tour holds its steps for the check; the folder is where it answers.
        {{"--screen-check", "screen"}, 171, false, false, false, tour, true},
        {{"--tour", "--screen-check"}, 171, false, false, false, tour, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.joinIntoString(" "));
        const auto options = SimulatorOptions::parse(c.arguments);
        // Compared in both directions: a good command line that yields a message fails here too,
        // and the message is printed.
        EXPECT_EQ(options.error.isNotEmpty(), c.error) << options.error;
        // What the options hold after an error is not part of what is tested.
        if (c.error)
            continue;
        EXPECT_EQ(options.productId, c.productId);
        EXPECT_EQ(options.stuck, c.stuck);
        EXPECT_EQ(options.tour, c.tour);
        EXPECT_EQ(options.recoveryTour, c.recoveryTour);
        EXPECT_EQ(options.tourFolder, c.folder);
        EXPECT_EQ(options.catalogue, c.catalogue);
        EXPECT_EQ(options.screenCheckFolder, c.screenCheck);
        // None of the table's rows asks for help, so the flag must stay off in every accepted one;
        // the line after the loop tests it switched on.
        EXPECT_FALSE(options.helpRequested);
    }

    EXPECT_TRUE(SimulatorOptions::parse({"--help"}).helpRequested);
}

// The help and the controller's window name each model as the upgrader's title does.
TEST(SimulatorOptions, ModelsGoByTheirDisplayNames)
{
    for (const auto& model : ProductHelpers::productModels())
    {
        const juce::String name(model.displayName);
        const auto named = juce::String(model.id) + " " + name;
        const auto usage = SimulatorOptions::usage();
        // The mark after the name shows that the name ends there, so a longer name that merely
        // starts the same does not count. For model 157 the text must hold "157 Trellan-M Olvex"
        // followed by a comma or by " (default)".
        EXPECT_TRUE(usage.contains(named + ",") || usage.contains(named + " (default)")) << name << " in:\n"
                                                                                         << usage;
        // The same display name goes into the window's title, so 157 gives "Emulated Trellan-M
        // Olvex".
        EXPECT_EQ(ControllerWindow::titleFor(model.id), "Emulated " + name);
    }
}

} // namespace
} // namespace torvix
