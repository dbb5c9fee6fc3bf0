// Abandoning and every limit hold while a host name is still being resolved. The client runs in a
// program of its own with a resolver preloaded that holds one name up for twenty seconds: before,
// both an abandon and a limit waited for the lookup to end.

#include "support/ProgramRun.h"
#include "support/StallingResolver.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace torvix
{
namespace
{
struct StalledLookup
{
    const char* name;
    const char* what; // catalogue or image
    int limitMs;      // every limit shortened to this; 0: the true ones
    int abandonAfterMs;
};

class ResolverStall : public testing::TestWithParam<StalledLookup>
{
};

#ifdef TORVIX_STALLING_RESOLVER
// Preloading ahead of AddressSanitizer's runtime needs its consent; elsewhere the option is ignored.
juce::String sanitizerOptions()
{
    const auto* given = std::getenv("ASAN_OPTIONS");
    return juce::String(given != nullptr ? juce::String(given) + ":" : "") + "verify_asan_link_order=0";
}
#endif

TEST_P(ResolverStall, EndsSoonWhileTheLookupHangs)
{
#ifndef TORVIX_STALLING_RESOLVER
    GTEST_SKIP() << "the stalling resolver is preloaded with LD_PRELOAD, which only Linux has here";
#else
    const auto& lookup = GetParam();
    const auto command = "env LD_PRELOAD=" + juce::String(TORVIX_STALLING_RESOLVER).quoted() +
                         " ASAN_OPTIONS=" + sanitizerOptions().quoted() + " " +
                         juce::String(TORVIX_FIRMWARE_FETCH_BINARY).quoted() + " " + lookup.what +
                         " https://" + test::stallingHostName + "/ " + juce::String(lookup.limitMs) + " " +
                         juce::String(lookup.abandonAfterMs);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto run = test::runCommand(command);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    // The lookup went through the stalling resolver: without it the name fails at once.
    EXPECT_TRUE(run.output.contains(test::stallingResolverMark)) << run.output;
    EXPECT_TRUE(run.output.contains(juce::String(lookup.what) + " failed after ")) << run.output;
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_LT(elapsed, 5000.0) << run.output;
#endif
}

INSTANTIATE_TEST_SUITE_P(Lookups, ResolverStall,
                         testing::Values(StalledLookup{"ImageAbandoned", "image", 0, 500},
                                         StalledLookup{"CatalogueAbandoned", "catalogue", 0, 500},
                                         StalledLookup{"ImageLimit", "image", 1000, 0},
                                         StalledLookup{"CatalogueLimit", "catalogue", 1000, 0}),
                         [](const testing::TestParamInfo<StalledLookup>& row)
                         { return std::string(row.param.name); });

} // namespace
} // namespace torvix
