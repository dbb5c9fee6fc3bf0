// The firmware server is trusted only with a certificate that the system's store vouches for.

#include "core/FirmwareServerClient.h"
#include "support/ProgramRun.h"
#include "support/TestHttpServer.h"

#include <httplib.h>

#include <gtest/gtest.h>

namespace torvix
{
namespace
{
#if JUCE_WINDOWS
TEST(FirmwareServerTls, AServerTheSystemDoesNotTrustIsRefused)
{
    // The test servers have no TLS without OpenSSL, and Wine's Schannel checks no certificate chain.
    GTEST_SKIP() << "the refusal of an untrusted certificate is tested on Linux";
}
#else
/** A throwaway self-signed certificate for 127.0.0.1, made with the openssl tool. */
struct SelfSignedCertificate
{
    SelfSignedCertificate()
    {
        const auto run =
            test::runCommand("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
                             " -addext subjectAltName=IP:127.0.0.1 -keyout " +
                             key.getFile().getFullPathName().quoted() + " -out " +
                             certificate.getFile().getFullPathName().quoted());
        made = run.exitStatus == 0;
        if (!made)
            ADD_FAILURE() << run.output;
    }

    juce::TemporaryFile certificate{".pem"}, key{".pem"};
    bool made = false;
};

TEST(FirmwareServerTls, AServerTheSystemDoesNotTrustIsRefused)
{
    SelfSignedCertificate tls;
    ASSERT_TRUE(tls.made);
    test::TestHttpServer server(tls.certificate.getFile(), tls.key.getFile());
    ASSERT_TRUE(server.baseUrl().startsWith("https://127.0.0.1:"));
    server.serveText("/firmware.xml", 200, R"(<firmwares><fw pid="171" fw="image.bin"/></firmwares>)");
    server.serve("/image.bin", 200, test::makeImage(3000));

    // The server itself works: a client that skips the check gets the catalogue.
    httplib::SSLClient client("127.0.0.1",
                              server.baseUrl().fromLastOccurrenceOf(":", false, false).getIntValue());
    client.enable_server_certificate_verification(false);
    const auto answer = client.Get("/firmware.xml");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    const auto requestsBefore = server.requests().size();

    const FirmwareServerClient firmwareServer(server.baseUrl(), {}, HttpHelpers::blockingWait(32));
    juce::String problem;
    EXPECT_EQ(firmwareServer.fetchCatalogue(171, &problem).getNumChildren(), 0);
    EXPECT_TRUE(problem.startsWith("could not be reached: ")) << problem;

    const juce::TemporaryFile target;
    EXPECT_FALSE(firmwareServer.download(juce::URL(server.baseUrl() + "image.bin"), target.getFile()));
    EXPECT_FALSE(target.getFile().exists());

    // Refused during the handshake: no request got through.
    EXPECT_EQ(server.requests().size(), requestsBefore);
}
#endif

} // namespace
} // namespace torvix
