#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace torvix
{

/** Lets one program at a time write firmware in a user's session. Two programs against one controller (a
    recover started while an upgrade runs, the window and the command line at once) would interleave
    their packets and leave it half-written, so a writer takes this before it sends anything and holds it
    to the end of the reset. The lock is one the system drops with its process: a writer that crashed
    never holds it on.

    - Linux, the BSDs and macOS: flock() on <name>.lock in the user's runtime folder: $XDG_RUNTIME_DIR;
      without it /run/user/<uid> where that is the user's own, on macOS the user's own temporary folder,
      else /tmp/<name>-<uid>, made the user's alone. The file also tells who holds it.
    - Windows: a named mutex in the session's namespace (Local\<name>), who holds it in a named shared
      memory beside it. A mutex belongs to a thread: take and release the lock on one thread.

    It is tried once, without waiting; a second lock of the same name in the same process is refused too.
*/
class WriterLock
{
public:
    /** The lock of the programs that write real controllers. */
    static constexpr const char* controllersName = "trellan-olvex-firmware-writer";

    /** The simulators' own: their emulated controllers are no concern of a real writer's, nor its of them. */
    static constexpr const char* simulationName = "trellan-olvex-firmware-writer-simulation";

    /** Tries to take the lock of this name; programName tells the programs it refuses who holds it. */
    WriterLock(const juce::String& lockName, const juce::String& programName);
    ~WriterLock();

    bool isHeld() const noexcept { return native != nullptr; }

    /** When not held, why, for the user: the other program and its process id where it could be told, or
        what kept the lock from being tried (then nothing can rule another writer out). */
    juce::String whyRefused() const { return refusal; }

    /** The folder that holds the lock files, or an invalid File where the lock is no file, or when no
        folder fit (problem then says why). */
    static juce::File lockFolder(const juce::String& lockName, juce::String& problem);

private:
    struct Native;
    std::unique_ptr<Native> native;
    juce::String refusal;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WriterLock)
};

} // namespace torvix
