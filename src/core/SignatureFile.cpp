#include "core/SignatureFile.h"

#include <optional>

namespace torvix::SignatureFile
{

namespace
{
constexpr const char* untrustedPrefix = "untrusted comment: ";
constexpr const char* trustedPrefix = "trusted comment: ";

// The tool's line buffers, each with room for the terminating zero.
constexpr size_t untrustedBuffer = 1024;
constexpr size_t signatureBuffer = (74 + 2) / 3 * 4 + 1 + 2;
constexpr size_t trustedBuffer = 8192;
constexpr size_t commentSignatureBuffer = (64 + 2) / 3 * 4 + 1 + 2;

/** The file read as C's fgets reads it: at most a buffer's length less one, through the first line
    break; nothing once the file has ended. */
class LineReader
{
public:
    LineReader(const void* data, size_t size) : text(static_cast<const char*>(data), size) {}

    std::optional<std::string> next(size_t buffer)
    {
        if (at >= text.size())
            return std::nullopt;
        const auto lineBreak = text.find('\n', at);
        const auto lineEnd = lineBreak == std::string::npos ? text.size() : lineBreak + 1;
        const auto length = std::min(lineEnd - at, buffer - 1);
        auto line = text.substr(at, length);
        at += length;
        return line;
    }

private:
    const std::string text;
    size_t at = 0;
};

// The text as the tool sees it once it has cut the line break: up to the first zero byte, carriage
// return or line break. ended: the line break was there, so that the line fitted its buffer.
std::string trimmed(const std::string& line, bool& ended)
{
    const auto asCString = line.substr(0, line.find('\0'));
    ended = asCString.find('\n') != std::string::npos;
    return asCString.substr(0, asCString.find_first_of("\r\n"));
}

bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

int sextet(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}
} // namespace

Read read(const void* data, size_t size)
{
    Read result;
    LineReader reader(data, size);
    bool ended = false;

    const auto first = reader.next(untrustedBuffer);
    if (!first)
        return {"it is empty", {}};
    const auto comment = trimmed(*first, ended);
    if (!ended)
        return {"its untrusted comment is too long", {}};
    if (!startsWith(comment, untrustedPrefix))
        return {"its first line is not an untrusted comment", {}};
    result.lines.untrustedComment = comment.substr(std::char_traits<char>::length(untrustedPrefix));

    const auto second = reader.next(signatureBuffer);
    if (!second)
        return {"it ends after its first line", {}};
    result.lines.signature = trimmed(*second, ended);
    if (!ended)
        return {"its signature line is too long", {}};

    const auto third = reader.next(trustedBuffer);
    if (!third)
        return {"it has no trusted comment", {}};
    if (!startsWith(*third, trustedPrefix))
        return {"its third line is not a trusted comment", {}};
    result.lines.trustedComment =
        trimmed(third->substr(std::char_traits<char>::length(trustedPrefix)), ended);
    if (!ended)
        return {"its trusted comment is too long", {}};

    const auto fourth = reader.next(commentSignatureBuffer);
    if (!fourth)
        return {"it ends before the signature of its trusted comment", {}};
    result.lines.commentSignature = trimmed(*fourth, ended);
    return result;
}

bool decodeBase64(const std::string& text, juce::uint8* bytes, size_t size)
{
    if (text.empty() || text.size() % 4 != 0)
        return false;

    size_t written = 0;
    for (size_t group = 0; group < text.size(); group += 4)
    {
        const bool last = group + 4 == text.size();
        const auto padding = last && text[group + 3] == '=' ? (text[group + 2] == '=' ? 2u : 1u) : 0u;
        juce::uint32 bits = 0;
        for (size_t i = 0; i < 4 - padding; ++i)
        {
            const auto value = sextet(text[group + i]);
            if (value < 0)
                return false; // '=' anywhere else included
            bits |= static_cast<juce::uint32>(value) << (18 - 6 * i);
        }
        const auto groupBytes = 3 - padding;
        if (written + groupBytes > size)
            return false;
        for (size_t i = 0; i < groupBytes; ++i)
            bytes[written++] = static_cast<juce::uint8>(bits >> (16 - 8 * i));
    }
    return written == size;
}

} // namespace torvix::SignatureFile
