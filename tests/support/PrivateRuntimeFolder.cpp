/*
 * Makes a uniquely named temporary folder, points XDG_RUNTIME_DIR at it and deletes it on
 * destruction.
 */
#include "support/PrivateRuntimeFolder.h"

#if !JUCE_WINDOWS
#include <cstdlib>
#include <sys/stat.h>
#endif

namespace torvix::test
{

PrivateRuntimeFolder::PrivateRuntimeFolder()
{
#if !JUCE_WINDOWS
    folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                 .getChildFile("torvix-runtime-" + juce::Uuid().toString());
    if (!folder.createDirectory())
        return;
    // The XDG specification wants this folder open to its owner alone.
    chmod(folder.getFullPathName().toRawUTF8(), 0700);
    ::setenv("XDG_RUNTIME_DIR", folder.getFullPathName().toRawUTF8(), 1);
#endif
}

PrivateRuntimeFolder::~PrivateRuntimeFolder()
{
    // Still the default File where the constructor's body is compiled out.
    if (folder != juce::File())
        folder.deleteRecursively();
}

} // namespace torvix::test
