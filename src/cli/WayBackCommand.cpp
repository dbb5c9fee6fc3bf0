/*
 * Builds a command line the user can paste into a shell to write the same image again. Words are
 * gathered in order and joined with spaces, so each value that may hold a space or a shell
 * character has to pass through quoted() first.
 */
#include "cli/WayBackCommand.h"

#include <initializer_list>

namespace torvix::WayBackCommand
{

juce::String quoted(const juce::String& argument, bool forWindows)
{
    const auto plain = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-+=.,:/@%";
    // An empty argument is quoted too, or it would vanish from the command. A backslash counts as
    // plain for Windows alone, where it separates paths.
    if (argument.isNotEmpty() && argument.containsOnly(forWindows ? juce::String(plain) + "\\" : plain))
        return argument;
    if (forWindows || !argument.containsAnyOf("\"$`\\!"))
        return "\"" + argument + "\"";
    // A single quote cannot stand inside single quotes, so each one closes the string, adds an
    // escaped quote and reopens it: a$b'c becomes 'a$b'\''c'.
    return "'" + argument.replace("'", "'\\''") + "'";
}

juce::String forImage(const CliContext& context, const CliOptions& options, int productId,
                      const FirmwareSource::Image& image)
{
    juce::StringArray words{juce::String(context.programName)};
    const auto add = [&words](std::initializer_list<juce::String> more)
    {
        for (const auto& word : more)
            words.add(word);
    };
    const auto fromServer = image.origin == "server";
    // The same server and key find the same version again.
    if (fromServer && juce::String(options.server) != context.defaultServerBaseUrl)
        add({"--server", quoted(juce::String(options.server))});
    if (fromServer && options.publicKey != context.defaultPublicKey)
        add({"--public-key", quoted(juce::String(options.publicKey))});
    add({"recover", "--model", juce::String(productId)});
    if (fromServer)
        add({"--version", quoted(image.version)});
    else
        add({"--file", quoted(image.name)});
    return words.joinIntoString(" ");
}

} // namespace torvix::WayBackCommand
