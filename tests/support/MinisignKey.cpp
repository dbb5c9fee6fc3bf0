#include "support/MinisignKey.h"

#include "support/ProgramRun.h"

namespace torvix::test
{

MinisignKey::MinisignKey(Maker maker)
    : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                 .getChildFile("minisign_" + juce::Uuid().toString()))
{
    if (maker == Maker::simulationSigner)
    {
        // A name of its own: every key of a test differs from the others.
        signer = std::make_unique<SimulationSigner>(juce::Uuid().toString());
        valid = true;
        return;
    }
    folder.createDirectory();
    valid = runCommand("cd '" + folder.getFullPathName() + "' && minisign -G -W -p key.pub -s key.key")
                .exitStatus == 0;
}

MinisignKey::~MinisignKey()
{
    folder.deleteRecursively();
}

juce::String MinisignKey::publicKeyLine() const
{
    return juce::StringArray::fromLines(publicKeyFile().trim())[1];
}

juce::String MinisignKey::publicKeyFile() const
{
    return signer != nullptr ? signer->publicKeyFile() : folder.getChildFile("key.pub").loadFileAsString();
}

std::string MinisignKey::sign(const juce::String& document, bool legacy) const
{
    if (signer != nullptr)
        return signer->sign(document, legacy);

    const auto file = folder.getChildFile("document");
    const auto signature = folder.getChildFile("document.minisig");
    signature.deleteFile();
    file.replaceWithData(document.toRawUTF8(), document.getNumBytesAsUTF8()); // the exact bytes served
    const auto run = runCommand("cd '" + folder.getFullPathName() + "' && minisign -S " +
                                (legacy ? "-l " : "") + "-s key.key -m document");
    return run.exitStatus == 0 ? signature.loadFileAsString().toStdString() : std::string();
}

} // namespace torvix::test
