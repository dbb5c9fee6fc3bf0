/*
 * Wraps one signing key pair for tests, made either by the minisign command line tool or by an
 * in-process signer. The constructor settles which: when signer is set, the key file and
 * signatures come from it, otherwise from files in a uniquely named temporary folder. Checking a
 * signature runs the tool for both kinds of key.
 */
#include "support/MinisignKey.h"

namespace torvix::test
{

MinisignKey::MinisignKey(Maker maker)
    : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                 .getChildFile("minisign_" + juce::Uuid().toString()))
{
    // This path leaves the folder uncreated, as nothing needs files until verifyWithTool.
    if (maker == Maker::simulationSigner)
    {
        // A name of its own: every key of a test differs from the others.
        signer = std::make_unique<SimulationSigner>(juce::Uuid().toString());
        valid = true;
        return;
    }
    folder.createDirectory();
    // -W makes a key without a password, so no prompt can hold up the test.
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

std::string MinisignKey::sign(const juce::String& document, bool legacy,
                              const std::string& trustedComment) const
{
    if (signer != nullptr)
        return signer->sign(document, legacy, trustedComment);

    // Named as the catalogue is, so that the tool's own trusted comment names it.
    const auto file = folder.getChildFile("firmware.xml");
    const auto signature = folder.getChildFile("firmware.xml.minisig");
    // Whatever is read back below can then only come from this run.
    signature.deleteFile();
    file.replaceWithData(document.toRawUTF8(), document.getNumBytesAsUTF8()); // the exact bytes served
    // A quote inside the comment closes the shell string, adds an escaped quote and reopens it:
    // it's becomes 'it'\''s'.
    const auto comment = trustedComment.empty()
                             ? juce::String()
                             : " -t '" + juce::String(trustedComment).replace("'", "'\\''") + "'";
    const auto run = runCommand("cd '" + folder.getFullPathName() + "' && minisign -S " +
                                (legacy ? "-l " : "") + "-s key.key -m firmware.xml" + comment);
    return run.exitStatus == 0 ? signature.loadFileAsString().toStdString() : std::string();
}

ProgramRun MinisignKey::verifyWithTool(const juce::String& document, const std::string& signature) const
{
    // A key of the in-process signer has no folder yet.
    folder.createDirectory();
    folder.getChildFile("checked.xml").replaceWithData(document.toRawUTF8(), document.getNumBytesAsUTF8());
    folder.getChildFile("checked.minisig").replaceWithData(signature.data(), signature.size());
    return runCommand("cd '" + folder.getFullPathName() + "' && minisign -V -Q -P '" + publicKeyLine() +
                      "' -m checked.xml -x checked.minisig");
}

} // namespace torvix::test
