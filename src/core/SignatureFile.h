#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace torvix::SignatureFile
{

/** The four lines of a minisign signature file as minisign 0.11 itself reads them, each without its
    line break and whatever followed a carriage return or a zero byte in it. */
struct Lines
{
    std::string untrustedComment; // after "untrusted comment: "
    std::string signature;        // base64
    std::string trustedComment;   // after "trusted comment: "
    std::string commentSignature; // base64
};

struct Read
{
    const char* problem = nullptr; // why the tool would refuse the file's layout; nullptr when it reads
    Lines lines;
};

/** Reads the file line by line as the tool does: each of the first three lines must end within the
    tool's buffer (1,023 bytes for the untrusted comment, 102 for the signature, 8,191 for the trusted
    comment, line breaks included), a carriage return or a zero byte ends a line's text, the fourth line
    needs no line break, and nothing after it is read. */
Read read(const void* data, size_t size);

/** Decodes base64 as the tool does into exactly `size` bytes: the standard alphabet in groups of four,
    padding only in the last group ("xx==" or "xxx="), the bits a padded group leaves over ignored. */
bool decodeBase64(const std::string& text, juce::uint8* bytes, size_t size);

} // namespace torvix::SignatureFile
