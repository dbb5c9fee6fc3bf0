#pragma once

#include <cstddef>
#include <cstdint>

/** What each fuzzer feeds its input to. The fuzzers call them from libFuzzer; the test suite replays the
    kept corpus through them on every run. */
namespace torvix::FuzzTargets
{

/** A firmware.xml document from the server, parsed and filtered for each product. */
void catalogue(const uint8_t* data, size_t size);

/** The same bytes as a MIDI port name and as a firmware file name, each made into a String the way the
    system's layer hands it over: product recognition, the upgrade-mode phrase and the file-name check. */
void names(const uint8_t* data, size_t size);

/** A catalogue's signature file from the server, checked against a fixed key and document. */
void signature(const uint8_t* data, size_t size);

/** A MIDI message from the controller, decoded as a bootloader reply. */
void replies(const uint8_t* data, size_t size);

} // namespace torvix::FuzzTargets
