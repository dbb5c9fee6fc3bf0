#pragma once

#include "testkit/SampleFirmware.h"

#include <memory>
#include <optional>

namespace torvix
{

/** The simulator's firmware server: HTTP on 127.0.0.1 at a port the system picks, answering on threads
    of its own. It serves firmware.xml, its signature firmware.xml.minisig (made with the simulation's
    key, SimulationSigner) and every image of the sample firmware and its release notes under the paths
    the catalogue names; anything else gets 404.
*/
class FirmwareServer
{
public:
    /** What the server makes of its catalogue's signature, to rehearse the upgrader's refusal. */
    enum class CatalogueSignature
    {
        valid,   ///< the signature of the exact catalogue served
        missing, ///< none: firmware.xml.minisig gets 404
        tampered ///< the catalogue served differs from the one signed: an image's checksum was swapped
    };

    /** "signed", "unsigned" or "tampered", as the simulators' options name them; nothing for another. */
    static std::optional<CatalogueSignature> catalogueSignatureNamed(const juce::String& name);

    /** Starts listening at once; the firmware is copied, so it need not outlive the server. */
    explicit FirmwareServer(const SampleFirmware& firmware,
                            CatalogueSignature signature = CatalogueSignature::valid);

    /** Stops listening and waits for the answers under way. */
    ~FirmwareServer();

    /** Whether a port could be bound and the server runs. */
    bool isRunning() const;

    /** "http://127.0.0.1:<port>/", the base URL the wizard takes. */
    juce::String getBaseUrl() const;

    /** The public key's base64 line the catalogue is checked with: the simulation's, whatever is served. */
    juce::String getPublicKey() const;

    /** How many times the catalogue's signature was served; callable from any thread. */
    int getSignaturesServed() const;

    /** The size of the image served last, 0 before any; callable from any thread. */
    size_t getLastImageSize() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FirmwareServer)
};

} // namespace torvix
