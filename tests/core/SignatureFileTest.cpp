// A signature file is read as Debian's minisign 0.11 reads it: each variant of a file the maker's tool
// signed is checked by minisign -V itself and by the upgrader, and the two must agree, on the verdict and
// on the trusted comment.

#include "core/SignatureHelpers.h"
#include "support/MinisignKey.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>

namespace torvix
{
namespace
{

using Lines = std::vector<std::string>;

Lines linesOf(const std::string& file)
{
    Lines lines;
    for (size_t start = 0; start < file.size();)
    {
        const auto end = file.find('\n', start);
        lines.push_back(file.substr(start, end - start));
        start = end == std::string::npos ? file.size() : end + 1;
    }
    return lines;
}

std::string joined(const Lines& lines, const std::string& lineEnd = "\n")
{
    std::string text;
    for (const auto& line : lines)
        text += line + lineEnd;
    return text;
}

Lines with(Lines lines, size_t index, std::string line)
{
    lines[index] = std::move(line);
    return lines;
}

// The base64 line with the bits its padded last group leaves over changed: the same bytes, written
// otherwise.
std::string withLooseBits(std::string base64Line)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto last = base64Line.find_last_not_of('=');
    base64Line[last] = alphabet[alphabet.find(base64Line[last]) ^ 1];
    return base64Line;
}

using Maker = test::MinisignKey::Maker;

class MinisignFile : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!test::MinisignKey::toolRunsHere())
            GTEST_SKIP() << test::MinisignKey::noToolHere;
        ASSERT_TRUE(tool.isValid() && signer.isValid());
    }

    // Signed once for each kind of signature a row starts from.
    const std::string& signedBy(const test::MinisignKey& maker, const std::string& trustedComment,
                                bool legacy = false)
    {
        auto& signature = signatures[{&maker, trustedComment, legacy}];
        if (signature.empty())
            signature = maker.sign(document, legacy, trustedComment);
        return signature;
    }

    const juce::String document =
        "<firmwares><fw pid=\"171\" name=\"X\" version=\"1.0\" fw=\"x.bin\"/></firmwares>";
    const test::MinisignKey tool{Maker::debianTool};
    // For trusted comments longer than the tool writes (its lines end at 4,095 bytes), though it reads
    // them up to 8,173.
    const test::MinisignKey signer{Maker::simulationSigner};
    std::map<std::tuple<const test::MinisignKey*, std::string, bool>, std::string> signatures;
};

TEST_F(MinisignFile, IsReadExactlyAsMinisignReadsIt)
{
    const auto valid = linesOf(signedBy(tool, {}));
    ASSERT_EQ(valid.size(), 4u);
    // An untrusted comment line of so many bytes in all.
    const auto untrusted = [](size_t bytes) { return "untrusted comment: " + std::string(bytes - 19, 'u'); };
    const auto longest = std::string(8173, 't');

    struct Row
    {
        const char* name;
        const test::MinisignKey& maker;
        std::function<std::string()> file;
        bool accepted; // by both
    };
    const Row rows[] = {
        {"AsTheToolWritesIt", tool, [&] { return joined(valid); }, true},
        {"Legacy", tool, [&] { return signedBy(tool, {}, true); }, true},
        {"NoFinalLineBreak", tool, [&] { return joined(valid).substr(0, joined(valid).size() - 1); }, true},
        {"WindowsLineEnds", tool, [&] { return joined(valid, "\r\n"); }, true},
        {"CarriageReturnsAlone", tool, [&] { return joined(valid, "\r"); }, false},
        {"TrailingBlankLine", tool, [&] { return joined(valid) + "\n"; }, true},
        {"LinesAfterTheFourth", tool, [&] { return joined(valid) + "more\n\nand more"; }, true},
        {"LeadingBlankLine", tool, [&] { return "\n" + joined(valid); }, false},
        {"ThreeLines", tool,
         [&] {
             return joined({valid[0], valid[1], valid[2]});
         },
         false},
        {"Empty", tool, [] { return std::string(); }, false},
        {"FirstLineNoComment", tool, [&] { return joined(with(valid, 0, "comment: x")); }, false},
        {"ThirdLineNoTrustedComment", tool, [&] { return joined(with(valid, 2, "T" + valid[2].substr(1))); },
         false},
        {"TextAfterACarriageReturnInTheTrustedComment", tool,
         [&] { return joined(with(valid, 2, valid[2] + "\rnot read")); }, true},
        {"ZeroByteInTheTrustedComment", tool,
         [&] { return joined(with(valid, 2, valid[2] + std::string("\0x", 2))); }, false},
        {"ZeroByteAfterTheLastLine", tool,
         [&] { return joined(with(valid, 3, valid[3] + std::string("\0x", 2))); }, true},
        {"LongestUntrustedComment", tool, [&] { return joined(with(valid, 0, untrusted(1022))); }, true},
        {"UntrustedCommentTooLong", tool, [&] { return joined(with(valid, 0, untrusted(1023))); }, false},
        {"LongestUntrustedCommentWithWindowsLineEnds", tool,
         [&] { return joined(with(valid, 0, untrusted(1022)), "\r\n"); }, false},
        {"TrustedCommentOver1056Bytes", tool, [&] { return signedBy(tool, std::string(2000, 't')); }, true},
        {"LongestTrustedComment", signer, [&] { return signedBy(signer, longest); }, true},
        {"TrustedCommentTooLong", signer, [&] { return signedBy(signer, longest + "t"); }, false},
        {"LongestTrustedCommentWithWindowsLineEnds", signer,
         [&] { return joined(linesOf(signedBy(signer, longest)), "\r\n"); }, false},
        {"SpaceAfterTheSignature", tool, [&] { return joined(with(valid, 1, valid[1] + " ")); }, false},
        {"LooseBitsInTheSignature", tool, [&] { return joined(with(valid, 1, withLooseBits(valid[1]))); },
         true},
        {"LooseBitsInTheCommentSignature", tool,
         [&] { return joined(with(valid, 3, withLooseBits(valid[3]))); }, true},
        {"PaddingInsideTheSignature", tool,
         [&] { return joined(with(valid, 1, "====" + valid[1].substr(4))); }, false},
        {"LastLineTooLong", tool, [&] { return joined(with(valid, 3, valid[3] + "AAAA")); }, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto file = row.file();
        const auto theirs = row.maker.verifyWithTool(document, file);
        const auto key = SignatureHelpers::parsePublicKey(row.maker.publicKeyLine());
        ASSERT_TRUE(key.has_value());
        const auto ours = SignatureHelpers::verify(document.toRawUTF8(), document.getNumBytesAsUTF8(),
                                                   file.data(), file.size(), *key);
        EXPECT_EQ(theirs.exitStatus == 0, row.accepted) << theirs.output;
        EXPECT_EQ(ours.valid, row.accepted) << ours.problem;
        if (ours.valid && theirs.exitStatus == 0)
        {
            EXPECT_EQ(ours.trustedComment + "\n", theirs.output);
        }
    }
}

} // namespace
} // namespace torvix
