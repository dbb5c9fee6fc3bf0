// Under Wine, Schannel checks no certificate chain, so the refusal of an untrusted certificate is tested on
// Linux only (FirmwareServerTls). What holds on every system is checked here: nothing of ours turns the
// checks off or hands libcurl certificates of its own, and on Windows libcurl trusts the system's store.

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <regex>
#include <string>

namespace torvix
{
namespace
{

TEST(TlsSetup, NoSourceOfOursTurnsCertificateChecksOffOrBringsItsOwnCertificates)
{
    const juce::File sources(TORVIX_SOURCE_DIR);
    const auto files = sources.findChildFiles(juce::File::findFiles, true, "*.cpp;*.h");
    ASSERT_GT(files.size(), 50) << sources.getFullPathName();

    // Each of these would weaken or replace what the system's store decides.
    const std::regex weakening(
        "CURLOPT_(CAINFO|CAPATH|CAINFO_BLOB|SSL_OPTIONS|SSL_CTX_FUNCTION|PROXY_SSL_VERIFY)"
        "|CURLSSLOPT_|enable_server_certificate_verification");
    const std::regex setting(R"(CURLOPT_SSL_VERIFY(PEER|HOST)\s*,\s*([^)]*)\))");
    int peerSettings = 0, hostSettings = 0;
    for (const auto& file : files)
    {
        const auto text = file.loadFileAsString().toStdString();
        const auto name = file.getRelativePathFrom(sources).toStdString();
        EXPECT_FALSE(std::regex_search(text, weakening)) << name;

        for (std::sregex_iterator match(text.begin(), text.end(), setting), end; match != end; ++match)
        {
            const bool peer = (*match)[1] == "PEER";
            ++(peer ? peerSettings : hostSettings);
            EXPECT_EQ((*match)[2].str(), peer ? "1L" : "2L") << name << ": " << match->str();
        }
    }
    // libcurl checks by default; the settings say so where a reader looks for them.
    EXPECT_EQ(peerSettings, 1);
    EXPECT_EQ(hostSettings, 1);
}

TEST(TlsSetup, WindowsLibcurlChecksWithSchannelAndTheSystemStore)
{
#if !JUCE_WINDOWS
    GTEST_SKIP() << "Windows only: on Linux libcurl's own CA bundle is the system's, and refusal is tested "
                    "for real";
#else
    const auto* info = curl_version_info(CURLVERSION_NOW);
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(juce::String(info->ssl_version).contains("Schannel")) << info->ssl_version;
    // No CA file or folder of the build machine baked in: Schannel asks the Windows store.
    EXPECT_EQ(info->cainfo, nullptr) << info->cainfo;
    EXPECT_EQ(info->capath, nullptr) << info->capath;
#endif
}

} // namespace
} // namespace torvix
