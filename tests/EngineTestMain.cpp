#include "support/PrivateRuntimeFolder.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The engine's tests need a message manager on the thread that runs them, as a command-line program
// has one, and nothing of a window.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const torvix::test::PrivateRuntimeFolder runtimeFolder;
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
