/*
 * Decides whether a firmware server's base URL may be used, cutting the text up by hand in a fixed
 * order: characters, scheme, query and fragment, then host, port and path. The first check that
 * fails gives the one-line reason, and later steps rely on what earlier ones ruled out. The host
 * found on the way settles the last question, whether plain http is acceptable. The HTTP transfer
 * code applies the same loopback test to the plain http addresses it is about to fetch, so a
 * change to it affects both.
 */
#include "core/ServerUrlHelpers.h"

namespace torvix::ServerUrlHelpers
{

namespace
{
using Kind = Verdict::Kind;

Verdict refused(const juce::String& reason)
{
    return {Kind::refused, reason};
}

// A number of up to three digits with no leading zero: "010" is octal to some resolvers.
bool isOctet(const juce::String& part)
{
    // The length limit comes before getIntValue, so the number stays below 1000: "0" and "255"
    // pass, "256" and "01" do not.
    return part.isNotEmpty() && part.length() <= 3 && part.containsOnly("0123456789") &&
           (part == "0" || !part.startsWithChar('0')) && part.getIntValue() <= 255;
}

bool isIpv4(const juce::String& host)
{
    // Short forms such as "127.1" give two parts and are refused, although some resolvers expand
    // them to a full address.
    const auto parts = juce::StringArray::fromTokens(host, ".", "");
    if (parts.size() != 4)
        return false;
    for (const auto& part : parts)
        if (!isOctet(part))
            return false;
    return true;
}

bool isValidHost(const juce::String& host)
{
    if (host.startsWithChar('['))
        return host.endsWithChar(']') && host.length() > 2 &&
               host.substring(1, host.length() - 1).containsOnly("0123456789abcdefABCDEF:.");

    // containsOnly accepts an empty string, so the caller tests for an empty host first.
    return host.containsOnly("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._");
}

bool isValidPort(const juce::String& port)
{
    return port.isNotEmpty() && port.length() <= 5 && port.containsOnly("0123456789") &&
           port.getIntValue() >= 1 && port.getIntValue() <= 65535;
}

// Spaces, controls and characters outside ASCII: none belongs in an address typed or built in.
juce::String badCharacterReason(const juce::String& url)
{
    for (auto p = url.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c <= ' ' || c == 0x7f)
            return "it contains a space or a control character";
        if (c > 0x7f)
            return "it contains a character outside ASCII (percent-encode it)";
        // Some URL parsers read a backslash as a slash and would find a different host than the
        // code below does.
        if (c == '\\')
            return "it contains a backslash";
    }
    return {};
}

// Host, port and path of what follows "scheme://": the reason when one of them is malformed.
juce::String authorityAndPathReason(const juce::String& rest, juce::String& host)
{
    const auto slash = rest.indexOfChar('/');
    // The authority stops at the first slash, so an @ further on in the path is allowed.
    const auto authority = slash < 0 ? rest : rest.substring(0, slash);
    if (authority.containsChar('@'))
        return "it contains a user name or password";

    // A bracketed IPv6 address has colons of its own: its port follows the bracket.
    const auto bracketed = authority.startsWithChar('[');
    const auto end = bracketed ? authority.indexOfChar(']') : authority.indexOfChar(':');
    // For "[::1]:8080" end is 4 and the bracket is kept: the host is "[::1]" and ":8080" is left.
    // For "localhost:8080" end is 9, giving "localhost" and the same rest. A bracket that is never
    // closed makes the whole authority the host, which isValidHost then refuses.
    host = authority.substring(0, end < 0 ? authority.length() : end + (bracketed ? 1 : 0));
    const auto afterHost = authority.substring(host.length());
    if (host.isEmpty())
        return "it has no host";
    if (!isValidHost(host))
        return "its host is not a valid host name or address";
    if (afterHost.isNotEmpty() && !(afterHost.startsWithChar(':') && isValidPort(afterHost.substring(1))))
        return "its port is not a number from 1 to 65535";
    if (slash < 0 || !rest.endsWithChar('/'))
        return "it does not end in / (the catalogue's name is added to it)";
    return {};
}
} // namespace

Verdict checkBaseUrl(const juce::String& url)
{
    if (url.isEmpty())
        return refused("the address is empty");
    if (const auto reason = badCharacterReason(url); reason.isNotEmpty())
        return refused(reason);

    const auto schemeEnd = url.indexOf("://");
    // Covers both a missing "://" (-1) and one with nothing before it (0).
    if (schemeEnd <= 0)
        return refused("it has no scheme: it must start with https://");
    const auto scheme = url.substring(0, schemeEnd).toLowerCase();
    if (scheme != "https" && scheme != "http")
        return refused("its scheme is not https");

    // Tested before the path is split off: a name added after a query or fragment would not become
    // part of the path.
    const auto rest = url.substring(schemeEnd + 3);
    if (rest.containsChar('?'))
        return refused("it contains a query (?)");
    if (rest.containsChar('#'))
        return refused("it contains a fragment (#)");

    juce::String host;
    if (const auto reason = authorityAndPathReason(rest, host); reason.isNotEmpty())
        return refused(reason);

    if (scheme == "https")
        return {Kind::secure, {}};
    if (!isLoopbackHost(host))
        return refused("plain http is allowed only to this machine (127.0.0.1, [::1], localhost): use https");
    return {Kind::plainLoopback, "plain http, unencrypted: fit only for a server on this machine"};
}

bool isLoopbackHost(const juce::String& host)
{
    // The four-number form is required before the 127 is looked at; otherwise a name such as
    // "127.example.com" would count as this machine.
    return host.equalsIgnoreCase("localhost") || host == "[::1]" ||
           (isIpv4(host) && host.upToFirstOccurrenceOf(".", false, false) == "127");
}

} // namespace torvix::ServerUrlHelpers
