#pragma once

#include "testkit/SampleFirmware.h"

#include <memory>

namespace torvix
{

/** The simulator's firmware server: HTTP on 127.0.0.1 at a port the system picks, answering on threads
    of its own. It serves firmware.xml and every image of the sample firmware under the paths the
    catalogue names; anything else gets 404.
*/
class FirmwareServer
{
public:
    /** Starts listening at once; the firmware is copied, so it need not outlive the server. */
    explicit FirmwareServer(const SampleFirmware& firmware);

    /** Stops listening and waits for the answers under way. */
    ~FirmwareServer();

    /** Whether a port could be bound and the server runs. */
    bool isRunning() const;

    /** "http://127.0.0.1:<port>/", the base URL the wizard takes. */
    juce::String getBaseUrl() const;

    /** The size of the image served last, 0 before any; callable from any thread. */
    size_t getLastImageSize() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FirmwareServer)
};

} // namespace torvix
