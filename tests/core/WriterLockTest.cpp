// The one writer's lock within one process; tests/cli/CommandLineProgramTest.cpp takes it from two.

#include "core/WriterLock.h"

#include <gtest/gtest.h>

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace torvix
{
namespace
{

juce::String thisProcess()
{
#if JUCE_WINDOWS
    return juce::String(static_cast<juce::int64>(GetCurrentProcessId()));
#else
    return juce::String(static_cast<juce::int64>(getpid()));
#endif
}

juce::String uniqueName()
{
    return "writer-lock-test-" + juce::Uuid().toString();
}

TEST(WriterLock, OneHolderAtATimeAndTheRefusalNamesIt)
{
    const auto name = uniqueName();
    auto first = std::make_unique<WriterLock>(name, "first program");
    ASSERT_TRUE(first->isHeld()) << first->whyRefused();

    const WriterLock second(name, "second program");
    EXPECT_FALSE(second.isHeld());
    EXPECT_EQ(second.whyRefused(), "Another program is writing firmware into a controller: first program "
                                   "(process " +
                                       thisProcess() + "). Wait until it has finished, then try again.");

    // Another name is another lock: the simulators' never keeps a real writer waiting.
    const WriterLock other(uniqueName(), "other program");
    EXPECT_TRUE(other.isHeld()) << other.whyRefused();

    first = nullptr;
    const WriterLock third(name, "third program");
    EXPECT_TRUE(third.isHeld()) << third.whyRefused();
}

#if !JUCE_WINDOWS
/** Sets or clears an environment variable until it goes. */
class ScopedVariable
{
public:
    ScopedVariable(const char* nameToSet, const char* value) : name(nameToSet)
    {
        if (const auto* earlier = std::getenv(name))
            before = std::string(earlier);
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

    ~ScopedVariable()
    {
        if (before)
            setenv(name, before->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    std::optional<std::string> before;
};

// The test's main gave the process a runtime folder of its own.
TEST(WriterLock, ItsFileInTheRuntimeFolderTellsWhoHoldsIt)
{
    const auto name = uniqueName();
    juce::String problem;
    const auto folder = WriterLock::lockFolder(name, problem);
    ASSERT_EQ(folder, juce::File(juce::SystemStats::getEnvironmentVariable("XDG_RUNTIME_DIR", {})));
    const auto file = folder.getChildFile(name + ".lock");
    {
        const WriterLock lock(name, "holder");
        ASSERT_TRUE(lock.isHeld()) << lock.whyRefused();
        EXPECT_EQ(file.loadFileAsString(), "holder\n" + thisProcess() + "\n");
    }
    EXPECT_EQ(file.getSize(), 0) << "what it said of its holder stayed after the holder let go";
    file.deleteFile();
}

// Without the variable and without /run/user/<uid>, /tmp/<name>-<uid> serves, as long as nobody but the
// user can enter it; a lock that cannot be tried refuses, as another writer can then not be ruled out.
TEST(WriterLock, WithoutARuntimeFolderOnlyAFolderOfTheUsersAloneServes)
{
    const auto user = juce::String(static_cast<int>(getuid()));
    if (juce::File("/run/user/" + user).isDirectory())
        GTEST_SKIP() << "/run/user/" << user << " serves before /tmp here";

    const ScopedVariable noRuntimeFolder("XDG_RUNTIME_DIR", nullptr);
    const auto name = uniqueName();
    const juce::File fallback("/tmp/" + name + "-" + user);
    {
        const WriterLock lock(name, "holder");
        EXPECT_TRUE(lock.isHeld()) << lock.whyRefused();
        struct stat info
        {
        };
        ASSERT_EQ(lstat(fallback.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_TRUE(fallback.getChildFile(name + ".lock").existsAsFile());
    }
    ASSERT_TRUE(fallback.deleteRecursively());

    // Made by another before, open to others: someone else could hold or remove its lock file.
    ASSERT_TRUE(fallback.createDirectory());
    chmod(fallback.getFullPathName().toRawUTF8(), 0777);
    {
        const WriterLock lock(name, "holder");
        EXPECT_FALSE(lock.isHeld());
        EXPECT_EQ(lock.whyRefused(),
                  "Could not make sure that no other program is writing firmware at the same time: \"" +
                      fallback.getFullPathName() + "\" is not a folder of this user's alone.");
    }
    fallback.deleteRecursively();
}

TEST(WriterLock, AFileThatCannotBeOpenedRefuses)
{
    const auto name = uniqueName();
    juce::String problem;
    const auto lockFile = WriterLock::lockFolder(name, problem).getChildFile(name + ".lock");
    ASSERT_TRUE(lockFile.createDirectory());

    const WriterLock lock(name, "holder");
    EXPECT_FALSE(lock.isHeld());
    EXPECT_EQ(lock.whyRefused(),
              "Could not make sure that no other program is writing firmware at the same time: \"" +
                  lockFile.getFullPathName() + "\": Is a directory.");
    lockFile.deleteRecursively();
}
#endif

} // namespace
} // namespace torvix
