// Signatures of the firmware catalogue, made by Debian's minisign tool as the maker makes them or by the
// simulation's signer (the same checks under Wine, where the tool does not run), and every way a
// signature can fail to be the maker's for the document. How its lines are read is SignatureFileTest's.

#include "core/SignatureHelpers.h"
#include "support/MinisignKey.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace torvix
{
namespace
{

using Maker = test::MinisignKey::Maker;

/** Two key pairs, and a catalogue signed with the first, prehashed and legacy. */
class Signatures : public testing::TestWithParam<Maker>
{
protected:
    void SetUp() override
    {
        if (!test::MinisignKey::runsHere(GetParam()))
            GTEST_SKIP() << test::MinisignKey::noToolHere;
        maker = std::make_unique<test::MinisignKey>(GetParam());
        const test::MinisignKey other(GetParam());
        ASSERT_TRUE(maker->isValid() && other.isValid());
        prehashed = maker->sign(document);
        legacy = maker->sign(document, true);
        byOther = other.sign(document);
        ASSERT_FALSE(prehashed.empty() || legacy.empty() || byOther.empty());
        key = *SignatureHelpers::parsePublicKey(maker->publicKeyFile());
    }

    SignatureHelpers::Verdict verify(const std::string& signature, std::string signedDocument = {}) const
    {
        if (signedDocument.empty())
            signedDocument = document;
        return SignatureHelpers::verify(signedDocument.data(), signedDocument.size(), signature.data(),
                                        signature.size(), key);
    }

    const std::string document =
        R"(<firmwares><fw pid="171" name="X" version="1.0" fw="x.bin"/></firmwares>)";
    std::unique_ptr<test::MinisignKey> maker;
    std::string prehashed, legacy, byOther;
    SignatureHelpers::PublicKey key;
};

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    for (const auto& line : juce::StringArray::fromLines(juce::String(text).trimEnd()))
        lines.push_back(line.toStdString());
    return lines;
}

std::string joined(const std::vector<std::string>& lines, const char* lineEnd = "\n")
{
    std::string text;
    for (const auto& line : lines)
        text += line + lineEnd;
    return text;
}

// The signature line with another algorithm name, encoded again.
std::string withAlgorithm(const std::string& base64Line, const char* algorithm)
{
    juce::MemoryOutputStream decoded;
    juce::Base64::convertFromBase64(decoded, base64Line);
    auto bytes = decoded.getMemoryBlock();
    bytes[0] = algorithm[0];
    bytes[1] = algorithm[1];
    return juce::Base64::toBase64(bytes.getData(), bytes.getSize()).toStdString();
}

TEST_P(Signatures, OnlyTheMakersUntouchedSignatureOfTheExactDocumentCounts)
{
    const auto& valid = prehashed;
    const auto lines = linesOf(valid);
    ASSERT_EQ(lines.size(), 4u);

    struct Row
    {
        const char* name;
        std::function<std::string()> signature;
        std::string document;
        const char* problem; // nullptr: valid
    };
    const auto change = [&lines](size_t index, std::string line)
    {
        auto changed = lines;
        changed[index] = std::move(line);
        return joined(changed);
    };
    const Row rows[] = {
        {"Prehashed", [&] { return valid; }, {}, nullptr},
        {"Legacy", [&] { return legacy; }, {}, nullptr},
        {"DocumentChanged", [&] { return valid; }, document + " ", "does not match"},
        {"AnotherKey", [&] { return byOther; }, {}, "another key"},
        {"BadBase64", [&] { return change(1, "*" + lines[1].substr(1)); }, {}, "base64"},
        {"WrongLength", [&] { return change(1, lines[1].substr(4)); }, {}, "base64"},
        {"BadCommentSignature", [&] { return change(3, lines[3].substr(0, 40)); }, {}, "base64"},
        {"UnknownAlgorithm",
         [&] { return change(1, withAlgorithm(lines[1], "Xd")); },
         {},
         "unknown algorithm"},
        {"LegacyNameOnAPrehashedSignature",
         [&] { return change(1, withAlgorithm(lines[1], "Ed")); },
         {},
         "does not match"},
        {"TrustedCommentChanged", [&] { return change(2, lines[2] + "!"); }, {}, "trusted comment"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto verdict = verify(row.signature(), row.document);
        EXPECT_EQ(verdict.valid, row.problem == nullptr) << verdict.problem;
        if (row.problem != nullptr)
            EXPECT_TRUE(verdict.problem.contains(row.problem)) << verdict.problem;
        else
            EXPECT_TRUE(verdict.trustedComment.startsWith("timestamp:")) << verdict.trustedComment;
    }
}

TEST_P(Signatures, TheKeyIsReadFromItsFileOrItsLineAndNamedAsTheToolNamesIt)
{
    const auto file = maker->publicKeyFile();
    const auto line = juce::StringArray::fromLines(file.trim())[1];
    // The tool's comment ends with the key id: "untrusted comment: minisign public key 989686A17EAF37B1".
    const auto idFromTheTool = juce::StringArray::fromLines(file)[0].fromLastOccurrenceOf(" ", false, false);

    for (const auto& text : {file, line, "  " + line + "\n"})
    {
        const auto parsed = SignatureHelpers::parsePublicKey(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(parsed->keyIdText(), idFromTheTool);
        EXPECT_EQ(parsed->key, key.key);
    }
    for (const auto& bad : {juce::String(), juce::String("RWQ"), line.substring(1), line + "A",
                            juce::String("untrusted comment: x\nnot base64!"), "x\n" + line})
        EXPECT_FALSE(SignatureHelpers::parsePublicKey(bad).has_value()) << bad;
}

INSTANTIATE_TEST_SUITE_P(Makers, Signatures, testing::Values(Maker::debianTool, Maker::simulationSigner),
                         [](const auto& made) { return std::string(test::MinisignKey::nameOf(made.param)); });

} // namespace
} // namespace torvix
