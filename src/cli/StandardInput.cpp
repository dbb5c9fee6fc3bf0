#include "cli/StandardInput.h"

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace torvix
{

bool StandardInput::waitUntilReadable(int timeoutMs)
{
#if JUCE_WINDOWS
    // A console handle is signalled by any input event, not only a whole line; a console read is in any
    // case cut short by Ctrl-C.
    return WaitForSingleObject(GetStdHandle(STD_INPUT_HANDLE), static_cast<DWORD>(timeoutMs)) ==
           WAIT_OBJECT_0;
#else
    pollfd input{STDIN_FILENO, POLLIN, 0};
    // A terminal in its usual mode becomes readable only when Enter is pressed; a hang-up or an error
    // counts as readable too, so that the read that follows finds the end of the input.
    return poll(&input, 1, timeoutMs) > 0;
#endif
}

} // namespace torvix
