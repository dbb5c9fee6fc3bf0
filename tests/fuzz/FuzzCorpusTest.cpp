// The inputs the fuzzers found worth keeping (each one a crash once, or a new path through the code),
// replayed through the same functions on every run.

#include "FuzzTargets.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace torvix
{
namespace
{
using Target = void (*)(const uint8_t*, size_t);

int replay(const juce::String& corpus, Target target)
{
    const juce::File folder(juce::String(TORVIX_FUZZ_CORPUS) + "/" + corpus);
    int replayed = 0;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFiles))
    {
        juce::MemoryBlock input;
        EXPECT_TRUE(entry.getFile().loadFileAsData(input)) << entry.getFile().getFullPathName();
        SCOPED_TRACE(entry.getFile().getFileName());
        target(static_cast<const uint8_t*>(input.getData()), input.getSize());
        ++replayed;
    }
    return replayed;
}

TEST(FuzzCorpus, EveryKeptInputRunsCleanly)
{
    struct Corpus
    {
        const char* folder;
        Target target;
    };
    for (const auto& corpus :
         {Corpus{"catalogue", FuzzTargets::catalogue}, Corpus{"names", FuzzTargets::names},
          Corpus{"replies", FuzzTargets::replies}, Corpus{"signature", FuzzTargets::signature}})
    {
        SCOPED_TRACE(corpus.folder);
        EXPECT_GT(replay(corpus.folder, corpus.target), 0);
    }
}

} // namespace
} // namespace torvix
