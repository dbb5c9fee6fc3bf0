#include "core/WriterLock.h"

#include "core/TextHelpers.h"
#include "core/Utf8Helpers.h"

#if JUCE_WINDOWS
#include <windows.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#else
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace torvix
{

namespace
{
// Room enough for a program's name and a process id; what a holder wrote beyond it is not read.
constexpr int holderBytes = 256;

juce::String holderText(const juce::String& programName)
{
#if JUCE_WINDOWS
    const auto processId = static_cast<juce::int64>(GetCurrentProcessId());
#else
    const auto processId = static_cast<juce::int64>(getpid());
#endif
    return programName + "\n" + juce::String(processId) + "\n";
}

juce::String heldBy(const char* bytes, size_t size)
{
    juce::String who;
    if (size > 0 && Utf8Helpers::isValid(bytes, size))
    {
        const auto lines =
            juce::StringArray::fromLines(juce::String::fromUTF8(bytes, static_cast<int>(size)));
        if (lines.size() >= 2 && lines[0].isNotEmpty() && lines[1].containsOnly("0123456789"))
            who = ": " + TextHelpers::forDisplay(lines[0]) + " (process " + lines[1] + ")";
    }
    return "Another program is writing firmware into a controller" + who +
           ". Wait until it has finished, then try again.";
}

juce::String couldNotTry(const juce::String& problem)
{
    return "Could not make sure that no other program is writing firmware at the same time: " + problem + ".";
}
} // namespace

#if JUCE_WINDOWS

namespace
{
// A mutex is taken again by the thread that owns it, so this process's own locks are kept apart here.
std::mutex heldHereLock;
std::map<juce::String, juce::String> heldHere; // name -> what the holder wrote

std::wstring localName(const juce::String& name)
{
    return (juce::String("Local\\") + name).toWideCharPointer();
}

juce::String readHolder(const juce::String& lockName)
{
    const auto memory = OpenFileMappingW(FILE_MAP_READ, FALSE, localName(lockName + ".holder").c_str());
    if (memory == nullptr)
        return heldBy(nullptr, 0);
    juce::String refusal = heldBy(nullptr, 0);
    if (const auto* view = static_cast<const char*>(MapViewOfFile(memory, FILE_MAP_READ, 0, 0, holderBytes)))
    {
        refusal = heldBy(view, strnlen(view, holderBytes));
        UnmapViewOfFile(view);
    }
    CloseHandle(memory);
    return refusal;
}
} // namespace

struct WriterLock::Native
{
    juce::String name;
    HANDLE mutex = nullptr;
    HANDLE holder = nullptr;

    ~Native()
    {
        if (holder != nullptr)
            CloseHandle(holder);
        ReleaseMutex(mutex);
        CloseHandle(mutex);
        const std::lock_guard<std::mutex> guard(heldHereLock);
        heldHere.erase(name);
    }

    void tellWhoHolds(const juce::String& text)
    {
        holder = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, holderBytes,
                                    localName(name + ".holder").c_str());
        if (holder == nullptr)
            return;
        if (auto* view = static_cast<char*>(MapViewOfFile(holder, FILE_MAP_WRITE, 0, 0, holderBytes)))
        {
            std::memset(view, 0, holderBytes);
            text.copyToUTF8(view, holderBytes - 1);
            UnmapViewOfFile(view);
        }
    }
};

WriterLock::WriterLock(const juce::String& lockName, const juce::String& programName)
{
    const auto text = holderText(programName);
    {
        const std::lock_guard<std::mutex> guard(heldHereLock);
        if (const auto here = heldHere.find(lockName); here != heldHere.end())
        {
            refusal = heldBy(here->second.toRawUTF8(), here->second.getNumBytesAsUTF8());
            return;
        }
    }

    const auto mutex = CreateMutexW(nullptr, FALSE, localName(lockName).c_str());
    if (mutex == nullptr)
    {
        refusal = couldNotTry("the system did not make the lock " + lockName.quoted() + " (error " +
                              juce::String(static_cast<int>(GetLastError())) + ")");
        return;
    }
    // An abandoned mutex is one whose holder ended without releasing it: it is this program's now.
    const auto waited = WaitForSingleObject(mutex, 0);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED)
    {
        CloseHandle(mutex);
        refusal = readHolder(lockName);
        return;
    }

    native = std::make_unique<Native>();
    native->name = lockName;
    native->mutex = mutex;
    native->tellWhoHolds(text);
    const std::lock_guard<std::mutex> guard(heldHereLock);
    heldHere[lockName] = text;
}

juce::File WriterLock::lockFolder(const juce::String&, juce::String&)
{
    return {};
}

#else

namespace
{
bool isUsersOwnFolder(const juce::File& folder)
{
    struct stat info
    {
    };
    return lstat(folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

juce::String systemError()
{
    return std::strerror(errno);
}
} // namespace

struct WriterLock::Native
{
    int descriptor = -1;

    ~Native()
    {
        // What it says of the holder goes with it; the file stays, as removing it would let a writer that
        // opened it just before lock a file no other program finds.
        [[maybe_unused]] const auto cleared = ftruncate(descriptor, 0);
        close(descriptor);
    }
};

juce::File WriterLock::lockFolder(const juce::String& lockName, juce::String& problem)
{
    if (const auto* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
        if (const juce::File folder(runtime); folder.isDirectory())
            return folder;

    const auto user = juce::String(static_cast<int>(getuid()));
#if JUCE_LINUX
    // Where a session without the variable (su, a service) still finds the desktop session's folder.
    if (const juce::File folder("/run/user/" + user); isUsersOwnFolder(folder))
        return folder;
#endif
#if JUCE_MAC
    // The user's own temporary folder, which the system makes for each user and no other can enter.
    char temporary[1024] = {};
    if (confstr(_CS_DARWIN_USER_TEMP_DIR, temporary, sizeof temporary) > 1)
        if (const juce::File folder(juce::String::fromUTF8(temporary)); folder.isDirectory())
            return folder;
#endif
    // A folder anyone may make first: it counts only when it is this user's alone.
    const juce::File folder("/tmp/" + lockName + "-" + user);
    mkdir(folder.getFullPathName().toRawUTF8(), 0700);
    if (isUsersOwnFolder(folder))
        return folder;
    problem = folder.getFullPathName().quoted() + " is not a folder of this user's alone";
    return {};
}

WriterLock::WriterLock(const juce::String& lockName, const juce::String& programName)
{
    juce::String problem;
    const auto folder = lockFolder(lockName, problem);
    if (folder == juce::File())
    {
        refusal = couldNotTry(problem);
        return;
    }

    const auto file = folder.getChildFile(lockName + ".lock");
    // Not handed on to a program this one starts, which would hold the lock on after this one let go.
    const auto descriptor =
        open(file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
    {
        refusal = couldNotTry(file.getFullPathName().quoted() + ": " + systemError());
        return;
    }

    int locked = 0;
    do
        locked = flock(descriptor, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);

    if (locked != 0)
    {
        const auto why = errno;
        char bytes[holderBytes];
        const auto got = pread(descriptor, bytes, sizeof bytes, 0);
        close(descriptor);
        errno = why;
        refusal = why == EWOULDBLOCK ? heldBy(bytes, got > 0 ? static_cast<size_t>(got) : 0)
                                     : couldNotTry(file.getFullPathName().quoted() + ": " + systemError());
        return;
    }

    native = std::make_unique<Native>();
    native->descriptor = descriptor;
    const auto text = holderText(programName);
    [[maybe_unused]] const auto cleared = ftruncate(descriptor, 0);
    [[maybe_unused]] const auto written = pwrite(descriptor, text.toRawUTF8(), text.getNumBytesAsUTF8(), 0);
}

#endif

WriterLock::~WriterLock() = default;

} // namespace torvix
