#pragma once

#include <cstddef>
#include <cstdint>

/** What each fuzzer feeds its input to. The fuzzers call them from libFuzzer; the test suite replays the
    kept corpus through them on every run. */
namespace torvix::FuzzTargets
{

/** A firmware.xml document from the server, parsed and filtered for each product. */
void catalogue(const uint8_t* data, size_t size);

/** A MIDI port name and a firmware file path as the system hands them over, raw bytes included:
    product recognition, the upgrade-mode phrase and the file-name check. */
void names(const uint8_t* data, size_t size);

/** A MIDI message from the controller, decoded as a bootloader reply. */
void replies(const uint8_t* data, size_t size);

} // namespace torvix::FuzzTargets
