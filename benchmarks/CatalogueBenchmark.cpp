// Reading a catalogue document at its bounds: the wizard parses firmware.xml on the message thread, so any
// document within the bounds must be read in well under 100 ms; two beyond them show what refusing costs.
// Each run parses the document held in memory and lets the tree go again, as a new catalogue replaces the
// last one.

#include "UploadFloor.h"
#include "core/CatalogueHelpers.h"

#include <benchmark/benchmark.h>

#include <string>
#include <utility>

namespace torvix::bench
{
namespace
{
using namespace CatalogueHelpers;

constexpr int productId = 171;

// Single letters: the shortest distinct names, so the most attributes fit into the document.
std::string shortName(int index)
{
    const char* letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    return std::string(1, letters[index]);
}

// An element of this name with the most attributes, the first being pid, each value this long.
std::string element(const std::string& name, size_t valueBytes, bool closed)
{
    std::string text = "<" + name + " pid=\"171\"";
    for (int i = 1; i < maxAttributesPerElement; ++i)
        text += " " + shortName(i) + "=\"" + std::string(valueBytes, 'v') + "\"";
    return text + (closed ? "/>" : ">");
}

// The most attributes a document can have: elements of the most attributes, every value empty, until the
// largest document is full. Entries hold further elements, as the entry and element bounds allow.
std::string mostAttributes()
{
    const std::string end = "</firmwares>", entryEnd = "</fw>";
    const auto inner = element("e", 0, true), entryStart = element("fw", 0, false);
    const size_t childrenPerEntry = 9;

    std::string document = "<firmwares>";
    int elements = 1, entries = 0;
    for (;;)
    {
        const auto entrySize = entryStart.size() + childrenPerEntry * inner.size() + entryEnd.size();
        if (document.size() + entrySize + end.size() > maxDocumentBytes || entries == maxEntries ||
            elements + 1 + static_cast<int>(childrenPerEntry) > maxElements)
            break;
        document += entryStart;
        for (size_t i = 0; i < childrenPerEntry; ++i)
            document += inner;
        document += entryEnd;
        elements += 1 + static_cast<int>(childrenPerEntry);
        ++entries;
    }
    return document + end;
}

// The longest values: entries of the most attributes, each value as long as allowed, until the largest
// document is full.
std::string longestValues()
{
    const auto entry = element("fw", maxAttributeValueBytes, true);
    std::string document = "<firmwares>";
    while (document.size() + entry.size() + 12 <= maxDocumentBytes)
        document += entry;
    return document + "</firmwares>";
}

// One entry with 140000 short attributes, each of a distinct three-letter name, within the largest
// document: refused at its 33rd.
std::string manyAttributesOnOneEntry()
{
    std::string document = "<firmwares><fw pid=\"171\"";
    for (int i = 0, added = 0; added < 140000; ++i)
    {
        const auto name = shortName(i / 2704) + shortName(i / 52 % 52) + shortName(i % 52);
        if (name == "pid")
            continue;
        document += " " + name + "=\"\"";
        ++added;
    }
    return document + "/></firmwares>";
}

// Elements of the most attributes, each name not seen before and sorting before all the ones met so far,
// within the other bounds: refused at the names bound. Each run gets names of its own, as the program's
// identifier pool keeps every name it has seen for a while.
std::string distinctNames(int first)
{
    std::string document = "<firmwares>";
    auto next = first;
    const auto element = [&next](const char* head, int attributes, const char* tail)
    {
        std::string text = head;
        for (int j = 0; j < attributes; ++j)
            text += " n" + std::to_string(next--) + "=\"\"";
        return text + tail;
    };
    while (document.size() < maxDocumentBytes - 4000)
    {
        document += element("<fw pid=\"171\"", maxAttributesPerElement - 1, ">");
        for (int i = 0; i < 9; ++i)
            document += element("<e", maxAttributesPerElement, "/>");
        document += "</fw>";
    }
    return document + "</firmwares>";
}

void parseDistinctNames(benchmark::State& state)
{
    int first = 99999999;
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto document = distinctNames(first);
        first -= 200000;
        state.ResumeTiming();

        const auto catalogue = parseFirmwareCatalogue(document.data(), document.size(), productId);
        benchmark::DoNotOptimize(catalogue.getNumChildren());
    }
}

void parseDocument(benchmark::State& state, const std::string& document)
{
    size_t entries = 0;
    for (auto _ : state)
    {
        const auto catalogue = parseFirmwareCatalogue(document.data(), document.size(), productId);
        entries = static_cast<size_t>(catalogue.getNumChildren());
        benchmark::DoNotOptimize(entries);
    }
    state.counters["document_bytes"] = static_cast<double>(document.size());
    state.counters["entries_kept"] = static_cast<double>(entries);
}

const bool registered = []
{
    const std::pair<const char*, std::string (*)()> documents[] = {
        {"CatalogueMostAttributes", mostAttributes},
        {"CatalogueLongestValues", longestValues},
        {"CatalogueRefusedManyAttributes", manyAttributesOnOneEntry},
    };
    for (const auto& [name, make] : documents)
        withMinMax(benchmark::RegisterBenchmark(name, [document = make()](benchmark::State& state)
                                                { parseDocument(state, document); })
                       ->Unit(benchmark::kMillisecond)
                       ->Repetitions(11)
                       ->ReportAggregatesOnly(true));
    withMinMax(benchmark::RegisterBenchmark("CatalogueRefusedDistinctNames", parseDistinctNames)
                   ->Unit(benchmark::kMillisecond)
                   ->Repetitions(11)
                   ->ReportAggregatesOnly(true));
    return true;
}();

} // namespace
} // namespace torvix::bench
