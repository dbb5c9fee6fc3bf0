#include "core/ServerUrlHelpers.h"

#include <gtest/gtest.h>

namespace torvix
{
namespace
{
using Kind = ServerUrlHelpers::Verdict::Kind;

TEST(ServerUrlHelpers, AcceptsHttpsAndPlainHttpOnlyToThisMachine)
{
    struct Case
    {
        const char* url;
        Kind kind;
        const char* reasonPart; // a word of the refusal's reason
    };
    const Case cases[] = {
        {"https://firmware.torvix.example/trellan/", Kind::secure, ""},
        {"https://firmware.torvix.example/", Kind::secure, ""},
        {"HTTPS://Firmware.Torvix.Example:8443/a/b/", Kind::secure, ""},
        {"https://[2001:db8::7]:443/fw/", Kind::secure, ""},
        {"http://127.0.0.1:18778/", Kind::plainLoopback, ""},
        {"http://127.255.0.9/fw/", Kind::plainLoopback, ""},
        {"http://localhost:8080/", Kind::plainLoopback, ""},
        {"http://[::1]:8080/", Kind::plainLoopback, ""},

        {"", Kind::refused, "empty"},
        {"127.0.0.1:18778/", Kind::refused, "scheme"},
        {"localhost:18778/", Kind::refused, "scheme"},
        {"//firmware.torvix.example/", Kind::refused, "scheme"},
        {"ftp://firmware.torvix.example/", Kind::refused, "scheme"},
        {"file:///etc/", Kind::refused, "scheme"},
        {"https://firmware.torvix.example/trellan", Kind::refused, "end in /"},
        {"https://firmware.torvix.example", Kind::refused, "end in /"},
        {"http://127.0.0.1:18778", Kind::refused, "end in /"},
        {"http://firmware.torvix.example/", Kind::refused, "only to this machine"},
        {"http://10.0.0.1/", Kind::refused, "only to this machine"},
        {"http://128.0.0.1/", Kind::refused, "only to this machine"},
        {"http://127.1/", Kind::refused, "only to this machine"},
        {"http://127.0.0.01/", Kind::refused, "only to this machine"},
        {"http://127.0.0.256/", Kind::refused, "only to this machine"},
        {"http://localhost.torvix.example/", Kind::refused, "only to this machine"},
        {"http://[::2]/", Kind::refused, "only to this machine"},
        {"https://user:secret@firmware.torvix.example/", Kind::refused, "password"},
        {"http://user@127.0.0.1/", Kind::refused, "password"},
        {"https:///trellan/", Kind::refused, "no host"},
        {"https://:443/", Kind::refused, "no host"},
        {"https://fw%20server.example/", Kind::refused, "host"},
        {"https://[::1/", Kind::refused, "host"},
        {"https://firmware.torvix.example:0/", Kind::refused, "port"},
        {"https://firmware.torvix.example:65536/", Kind::refused, "port"},
        {"https://firmware.torvix.example:x/", Kind::refused, "port"},
        {"https://firmware.torvix.example:/", Kind::refused, "port"},
        {"https://firmware.torvix.example/a b/", Kind::refused, "space"},
        {"https://firmware.torvix.example/\t/", Kind::refused, "control"},
        {"https://firmware.torvix.example/\x1b[2J/", Kind::refused, "control"},
        {"https://firmware.torvix.example/\xc3\xa9/", Kind::refused, "ASCII"},
        {"https://firmware.torvix.example\\@evil.example/", Kind::refused, "backslash"},
        {"https://firmware.torvix.example/?v=1/", Kind::refused, "query"},
        {"https://firmware.torvix.example/#top/", Kind::refused, "fragment"},
    };
    for (const auto& c : cases)
    {
        const auto verdict = ServerUrlHelpers::checkBaseUrl(juce::String::fromUTF8(c.url));
        SCOPED_TRACE(c.url);
        EXPECT_EQ(verdict.kind, c.kind) << verdict.reason;
        if (c.kind == Kind::refused)
        {
            EXPECT_TRUE(verdict.reason.contains(c.reasonPart)) << verdict.reason;
            EXPECT_FALSE(verdict.reason.containsAnyOf("\r\n"));
        }
    }
}

TEST(ServerUrlHelpers, PlainHttpComesWithAWarning)
{
    EXPECT_TRUE(ServerUrlHelpers::checkBaseUrl("http://127.0.0.1:1/").reason.contains("unencrypted"));
    EXPECT_TRUE(ServerUrlHelpers::checkBaseUrl("https://firmware.torvix.example/").reason.isEmpty());
}

} // namespace
} // namespace torvix
