#pragma once

#include "cli/CliOptions.h"
#include "cli/FirmwareSource.h"

namespace torvix::WayBackCommand
{

#if JUCE_WINDOWS
inline constexpr bool windowsShell = true;
#else
inline constexpr bool windowsShell = false;
#endif

/** One argument as a shell takes it: as it is when no character of it needs quoting; else in double
    quotes, or, for a POSIX shell where double quotes leave $, ` and \ live, in single quotes. */
juce::String quoted(const juce::String& argument, bool forWindows = windowsShell);

/** The command that writes this image again into a controller of this model left in firmware upgrade
    mode: the program, the server options that differ from the build's, then recover --model ID with
    --version for a server image or --file with the file's full path. */
juce::String forImage(const CliContext& context, const CliOptions& options, int productId,
                      const FirmwareSource::Image& image);

} // namespace torvix::WayBackCommand
