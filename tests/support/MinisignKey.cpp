/*
 * Makes a throwaway key pair and signs documents with it by running the minisign program in a
 * temporary folder. The constructor creates the keys there, sign() leaves the document and its
 * signature beside them, and the destructor removes the whole folder, secret key included.
 */
#include "support/MinisignKey.h"

#include "support/ProgramRun.h"

namespace torvix::test
{

MinisignKey::MinisignKey()
    : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                 .getChildFile("minisign_" + juce::Uuid().toString()))
{
    folder.createDirectory();
    // -W makes a key without a password, as no one is there to type one.
    valid = runCommand("cd '" + folder.getFullPathName() + "' && minisign -G -W -p key.pub -s key.key")
                .exitStatus == 0;
}

MinisignKey::~MinisignKey()
{
    folder.deleteRecursively();
}

juce::String MinisignKey::publicKeyLine() const
{
    // The first line of key.pub is a comment, the second the key; without a second line the result
    // is an empty string.
    return juce::StringArray::fromLines(folder.getChildFile("key.pub").loadFileAsString().trim())[1];
}

std::string MinisignKey::sign(const juce::String& document, bool legacy) const
{
    const auto file = folder.getChildFile("document");
    const auto signature = folder.getChildFile("document.minisig");
    // What is read back below can then only come from this run.
    signature.deleteFile();
    file.replaceWithData(document.toRawUTF8(), document.getNumBytesAsUTF8()); // the exact bytes served
    const auto run = runCommand("cd '" + folder.getFullPathName() + "' && minisign -S " +
                                (legacy ? "-l " : "") + "-s key.key -m document");
    return run.exitStatus == 0 ? signature.loadFileAsString().toStdString() : std::string();
}

} // namespace torvix::test
