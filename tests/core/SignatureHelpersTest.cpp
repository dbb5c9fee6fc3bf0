// Signatures of the firmware catalogue, made by Debian's minisign tool as the maker makes them, and every
// way a signature file from a server can be wrong.

#include "core/SignatureHelpers.h"
#include "support/MinisignKey.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <functional>

namespace torvix
{
namespace
{

/** Two key pairs made by minisign, and a catalogue signed with the first, prehashed and legacy. */
class Signatures : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!test::MinisignKey::toolRunsHere())
            GTEST_SKIP() << test::MinisignKey::noToolHere;
        folder.createDirectory();
        catalogue = folder.getChildFile("firmware.xml");
        catalogue.replaceWithText(
            R"(<firmwares><fw pid="171" name="X" version="1.0" fw="x.bin"/></firmwares>)");
        ASSERT_TRUE(makeKey("maker") && makeKey("other"));
        ASSERT_TRUE(sign("maker", "prehashed.minisig", "") && sign("maker", "legacy.minisig", "-l") &&
                    sign("other", "other.minisig", ""));
        key = *SignatureHelpers::parsePublicKey(folder.getChildFile("maker.pub").loadFileAsString());
    }

    void TearDown() override { folder.deleteRecursively(); }

    bool run(const juce::String& arguments)
    {
        const auto result =
            test::runCommand("cd '" + folder.getFullPathName() + "' && minisign " + arguments);
        EXPECT_EQ(result.exitStatus, 0) << result.output;
        return result.exitStatus == 0;
    }
    bool makeKey(const juce::String& name) { return run("-G -W -p " + name + ".pub -s " + name + ".key"); }
    bool sign(const juce::String& signer, const juce::String& signature, const juce::String& options)
    {
        return run("-S " + options + " -s " + signer + ".key -m firmware.xml -x " + signature);
    }

    std::string read(const juce::String& name) const
    {
        return folder.getChildFile(name).loadFileAsString().toStdString();
    }

    SignatureHelpers::Verdict verify(const std::string& signature, std::string document = {}) const
    {
        if (document.empty())
            document = read("firmware.xml");
        return SignatureHelpers::verify(document.data(), document.size(), signature.data(), signature.size(),
                                        key);
    }

    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("signatures_" + juce::Uuid().toString());
    juce::File catalogue;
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

TEST_F(Signatures, OnlyTheMakersUntouchedSignatureOfTheExactDocumentCounts)
{
    const auto valid = read("prehashed.minisig");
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
        {"Legacy", [&] { return read("legacy.minisig"); }, {}, nullptr},
        {"NoFinalLineBreak", [&] { return valid.substr(0, valid.size() - 1); }, {}, nullptr},
        {"DocumentChanged", [&] { return valid; }, read("firmware.xml") + " ", "does not match"},
        {"AnotherKey", [&] { return read("other.minisig"); }, {}, "another key"},
        {"Missing", [] { return std::string(); }, {}, "not laid out"},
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
        {"OverlongLine", [&] { return change(0, lines[0] + std::string(1100, 'x')); }, {}, "not laid out"},
        {"HugeFile", [&] { return valid + std::string(100000, '\n'); }, {}, "too large"},
        {"TrustedCommentChanged", [&] { return change(2, lines[2] + "!"); }, {}, "trusted comment"},
        {"NoTrustedCommentLine", [&] { return change(2, "comment: x"); }, {}, "not laid out"},
        {"WindowsLineEnds", [&] { return joined(lines, "\r\n"); }, {}, "not laid out"},
        {"FiveLines", [&] { return valid + "\n"; }, {}, "not laid out"},
        {"ThreeLines",
         [&] {
             return joined({lines[0], lines[1], lines[2]});
         },
         {},
         "not laid out"},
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

TEST_F(Signatures, TheKeyIsReadFromItsFileOrItsLineAndNamedAsTheToolNamesIt)
{
    const auto file = folder.getChildFile("maker.pub").loadFileAsString();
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

} // namespace
} // namespace torvix
