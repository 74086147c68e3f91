/*
 * Checks the flac_tool charset conversions under several CHARSET values. utf8_encode_text converts
 * into UTF-8, utf8_decode_text converts out of it, and convert_charset is tried directly on
 * malformed and long UTF-8. A listing test checks that --list converts comment text unless
 * --no-utf8-convert is given. Each conversion returns the text together with a ConversionResult
 * telling whether it was exact, replaced characters, met invalid input or did not know the
 * charset.
 */
#include "tagging/flac_tool/Charset.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/tagging/FlacToolFixtures.h"
#include "tests/tagging/FlacToolRun.h"
#include "tests/support/FlacFixture.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vorn::flac_tool;
using vorn::test::ScopedEnv;

namespace {

// The same text in the two encodings the names give; the listing test expects one or the other in
// the tool's output.
const std::string kLatin1 = "caf\xE9";
const std::string kUtf8 = "caf\xC3\xA9";

TEST(FlacToolCharset, LocalCharsetTable)
{
    // One row per CHARSET value, with input, expected text and result for each direction. Per the
    // rows, charset names match in any letter case. Bytes the source charset cannot hold become
    // '#' with InvalidInput. Characters the target cannot hold become '?' with Replaced. An
    // unknown charset replaces each non-ASCII byte the same way but reports UnknownCharset.
    struct Case {
        std::optional<std::string> charset;
        std::string toUtf8Input;
        std::string toUtf8Text;
        ConversionResult toUtf8Result;
        std::string fromUtf8Input;
        std::string fromUtf8Text;
        ConversionResult fromUtf8Result;
    } const cases[] = {
        // Unset: this system's own encoding, UTF-8. Text that is not UTF-8 names no encoding:
        // read as such text is (Windows-1252 here), and written back as the bytes it is.
        {std::nullopt, kLatin1, kUtf8, ConversionResult::Exact, kUtf8, kUtf8, ConversionResult::Exact},
        {std::nullopt, "Bj\xF6rk \x93" "Caf\xE9\x94", "Bj\xC3\xB6rk \xE2\x80\x9C" "Caf\xC3\xA9\xE2\x80\x9D",
         ConversionResult::Exact, kLatin1, kLatin1, ConversionResult::Exact},
        {"utf-8", kLatin1, kUtf8, ConversionResult::Exact, kLatin1, kLatin1, ConversionResult::Exact},
        {"US-ASCII", kLatin1, "caf#", ConversionResult::InvalidInput, kUtf8, "caf?", ConversionResult::Replaced},
        {"ansi_x3.4-1968", kLatin1, "caf#", ConversionResult::InvalidInput, kUtf8, "caf?", ConversionResult::Replaced},
        {"utf-8", kUtf8, kUtf8, ConversionResult::Exact, kUtf8, kUtf8, ConversionResult::Exact},
        {"UTF-8", kUtf8, kUtf8, ConversionResult::Exact, kUtf8, kUtf8, ConversionResult::Exact},
        {"ISO-8859-1", kLatin1, kUtf8, ConversionResult::Exact, kUtf8, kLatin1, ConversionResult::Exact},
        {"iso-8859-1", "x", "x", ConversionResult::Exact, "\xE2\x82\xAC", "?", ConversionResult::Replaced},
        {"ISO-8859-2", "\xB1\xFF", "\xC4\x85\xCB\x99", ConversionResult::Exact, "\xC4\x85\xC3\xA9", "\xB1\xE9",
         ConversionResult::Exact},
        {"ISO-8859-2", "a", "a", ConversionResult::Exact, "\xC3\xB1", "?", ConversionResult::Replaced},
        {"KOI8-R", "\xC1\x41", "#A", ConversionResult::UnknownCharset, "\xC3\xA9", "??", ConversionResult::UnknownCharset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset.value_or("(unset)"));
        // ScopedEnv gives CHARSET this row's value, with nullopt for the unset row.
        ScopedEnv env("CHARSET", c.charset);
        const Conversion to = utf8_encode_text(c.toUtf8Input);
        EXPECT_EQ(to.text, c.toUtf8Text);
        EXPECT_EQ(to.result, c.toUtf8Result);
        const Conversion from = utf8_decode_text(c.fromUtf8Input);
        EXPECT_EQ(from.text, c.fromUtf8Text);
        EXPECT_EQ(from.result, c.fromUtf8Result);
    }
}

TEST(FlacToolCharset, Utf8Decoding)
{
    struct Case {
        std::string input;
        std::string latin1;
        ConversionResult result;
    } const cases[] = {
        {"\xC0\xAF", "??", ConversionResult::InvalidInput},            // invalid lead byte
        {"\xE0\x80\xAF", "?", ConversionResult::InvalidInput},         // overlong
        {"\xC3\x28", "?(", ConversionResult::InvalidInput},            // bad continuation
        {"\xC3", "?", ConversionResult::InvalidInput},                 // cut short
        {"\xFE\xFF", "??", ConversionResult::InvalidInput},
        {"\xF8\x88\x80\x80\x80", "?", ConversionResult::Replaced},     // five bytes: U+200000
        {"\xFC\x84\x80\x80\x80\x80", "?", ConversionResult::Replaced}, // six bytes: U+4000000
        {"\xC3\xBF\xC3", "\xFF?", ConversionResult::InvalidInput},
        {"", "", ConversionResult::Exact},
    };
    for (const Case& c : cases) {
        // Each rejected byte or broken sequence becomes one '?': the overlong three-byte form
        // gives one and the invalid two-byte lead gives two. Five- and six-byte forms decode but
        // do not fit ISO-8859-1, so they count as Replaced rather than InvalidInput.
        const Conversion conv = convert_charset(c.input, "UTF-8", "ISO-8859-1", '?');
        EXPECT_EQ(conv.text, c.latin1) << c.input;
        EXPECT_EQ(conv.result, c.result) << c.input;
    }
    // Every length round-trips through UTF-8.
    const std::string all = "\x7F\xDF\xBF\xEF\xBF\xBF\xF7\xBF\xBF\xBF\xFB\xBF\xBF\xBF\xBF\xFD\xBF\xBF\xBF\xBF\xBF";
    // UTF-8 to UTF-8, named in different letter cases, returns every sequence length from one to
    // six bytes unchanged and Exact.
    const Conversion same = convert_charset(all, "utf-8", "UTF-8", '#');
    EXPECT_EQ(same.text, all);
    EXPECT_EQ(same.result, ConversionResult::Exact);
}

TEST(FlacToolCharset, ListingConvertsCommentsUnlessAskedNotTo)
{
    vorn::test::TempDir dir;
    const std::string file = dir.file("t.flac");
    std::vector<vorn::test::FlacBlock> blocks;
    blocks.push_back(vorn::test::flacVorbisComment({"TITLE=" + kUtf8}));
    vorn::test::writeFlac(file, vorn::test::FlacAudio{}, blocks);

    // With CHARSET set to ISO-8859-1 the listed title comes out as kLatin1; with --no-utf8-convert
    // the stored UTF-8 bytes are printed as they are.
    ScopedEnv env("CHARSET", "ISO-8859-1");
    const auto converted = vorn::test::runTool({"--list", "--block-type=VORBIS_COMMENT", file});
    EXPECT_NE(converted.out.find("comment[0]: TITLE=" + kLatin1 + "\n"), std::string::npos);
    const auto raw = vorn::test::runTool({"--list", "--no-utf8-convert", "--block-type=VORBIS_COMMENT", file});
    EXPECT_NE(raw.out.find("comment[0]: TITLE=" + kUtf8 + "\n"), std::string::npos);
}

} // namespace
