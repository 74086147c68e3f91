/*
 * Checks the disc information text that disc_info_text writes into a caller's buffer: disc fields
 * first, then one block per listed area with its track titles. The helpers open an image built by
 * the test support code, call disc_info_text with stdout captured, and read the buffer back as a C
 * string. The tests cover which areas are listed and when the whole text still parses as JSON, how
 * texts are cleaned into JSON strings, genre slots, shortening of long titles to fit the buffer,
 * and a null handle.
 */
#include "libsacd/disc_info_text.h"
#include "tests/sacd/SacdTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using namespace sacd;
namespace img = vorn::test::sacdimage;
using vorn::test::openDisc;

namespace {

// Returns the text for an opened handle; what the call prints to stdout is captured and dropped so
// it does not mix with test output.
std::string infoText(const disc_handle& handle)
{
    // The buffer is filled with a non-zero byte, so the returned string ends only where
    // disc_info_text wrote its terminator.
    std::vector<char> buffer(DISC_INFO_TEXT_SIZE, '\x7F');
    testing::internal::CaptureStdout();
    EXPECT_EQ(disc_info_text(&handle, buffer), 0);
    testing::internal::GetCapturedStdout();
    return buffer.data();
}

// Returns an empty string when the image does not open, after a failure that shows the open
// messages.
std::string infoTextOf(const img::Disc& d)
{
    auto disc = openDisc(d);
    EXPECT_TRUE(disc.handle) << disc.messages;
    return disc.handle ? infoText(*disc.handle) : std::string();
}

} // namespace

TEST(DiscInfoText, StereoDiscWithThreeTitledTracks)
{
    auto disc = openDisc(img::stereoDisc());
    ASSERT_TRUE(disc.handle);
    std::vector<char> buffer(DISC_INFO_TEXT_SIZE);
    testing::internal::CaptureStdout();
    ASSERT_EQ(disc_info_text(disc.handle.get(), buffer), 0);
    // The area count goes to stdout, separate from the text in the buffer.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nArea count: 1\n");
    const std::string text = buffer.data();
    EXPECT_EQ(text, "{\n"
                    "\"version\":  1.20,\n"
                    "\"date\": \"2004-05-17\",\n"
                    "\"catalog\": \"4988001123456\",\n"
                    "\"category\": \"General\",\n"
                    "\"genre\": \"Classical\",\n"
                    "\"album\": \"Symphony No. 5\",\n"
                    "\"artist\": \"Vienna Orchestra\",\n"
                    "\"publisher\": \"Label Records\",\n"
                    "\"copyright\": \"(P) 2004 Label\",\n"
                    "\"tracks\": 3,\n"
                    "\"channel\": 2,\n"
                    "\"track\": [\n"
                    "{\"title\": \"Allegro con brio\"},\n"
                    "{\"title\": \"Andante con moto\"},\n"
                    "{\"title\": \"Allegro\"}\n"
                    "]\n"
                    "}\n");
    // The text also parses as JSON, and the version printed as 1.20 reads back as the number 1.2.
    const auto json = nlohmann::json::parse(text);
    EXPECT_EQ(json["track"].size(), 3u);
    EXPECT_EQ(json["version"].get<double>(), 1.2);
}

TEST(DiscInfoText, ChannelConfigurations)
{
    // Each case adds a multichannel area with the given channel count and loudspeaker
    // configuration to the stereo disc; listedAreas is how many area blocks the text should hold,
    // and validJson is whether the whole text should parse.
    const struct {
        const char* what;
        int channels;
        std::uint8_t config;
        int listedAreas;
        bool validJson;
    } cases[] = {
        {"5.1 area is left out", 6, 4, 1, true},
        {"5 channels, configuration 3, left out", 5, 3, 1, true},
        {"6 channels, configuration 3, listed", 6, 3, 2, false},
        {"3 channels listed", 3, 0, 2, false},
    };
    for (const auto& c : cases) {
        img::Disc d = img::stereoDisc();
        d.multichannel = img::multichannelArea(c.channels, c.config);
        const std::string text = infoTextOf(d);
        std::size_t listed = 0;
        // Counts the "tracks" keys, one per listed area, searching again from one byte past each
        // hit.
        for (std::size_t at = text.find("\"tracks\""); at != std::string::npos; at = text.find("\"tracks\"", at + 1))
            ++listed;
        EXPECT_EQ(listed, static_cast<std::size_t>(c.listedAreas)) << c.what;
        EXPECT_EQ(nlohmann::json::accept(text), c.validJson) << c.what << "\n" << text;
        // A listed second area follows the first area's closing brace and has a bare unknown
        // channel value, so these cases are not valid JSON.
        if (c.listedAreas == 2) {
            EXPECT_NE(text.find("]\n}\n\"tracks\": 2,\n\"channel\": unknown,\n\"track\": [\n"
                                "{\"title\": \"Multi One\"},\n{\"title\": \"Multi Two\"}\n]\n}\n"),
                      std::string::npos)
                << c.what;
        }
    }

    // A two-channel area with loudspeaker configuration 1 also prints its channel as the bare word
    // unknown, and the text no longer parses.
    img::Disc d = img::stereoDisc();
    d.twoChannel->loudspeakerConfig = 1;
    const std::string text = infoTextOf(d);
    EXPECT_NE(text.find("\"channel\": unknown,\n"), std::string::npos);
    EXPECT_FALSE(nlohmann::json::accept(text));
}

// Without a two-channel area the multichannel area is listed, whatever its configuration,
// with its channel count, so that the text stays valid JSON.
TEST(DiscInfoText, MultichannelOnlyDiscListsItsArea)
{
    const struct {
        int channels;
        std::uint8_t config;
    } cases[] = {{6, 4}, {5, 3}, {6, 3}, {3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, configuration " + std::to_string(c.config));
        img::Disc d = img::stereoDisc();
        d.twoChannel.reset();
        d.multichannel = img::multichannelArea(c.channels, c.config);
        const std::string text = infoTextOf(d);
        const std::string area = "\"tracks\": 2,\n\"channel\": " + std::to_string(c.channels) +
                                 ",\n\"track\": [\n{\"title\": \"Multi One\"},\n{\"title\": \"Multi Two\"}\n]\n}\n";
        ASSERT_GE(text.size(), area.size()) << text;
        // The multichannel block comes last in the text, with its channel count as a number.
        EXPECT_EQ(text.substr(text.size() - area.size()), area) << text;
        // The first and last "tracks" keys are the same one, so exactly one area is listed.
        EXPECT_EQ(text.find("\"tracks\""), text.rfind("\"tracks\"")) << text;
        EXPECT_TRUE(nlohmann::json::accept(text)) << text;
    }
}

TEST(DiscInfoText, EveryTrackHasAnEntryEvenWithoutTitle)
{
    img::Disc d = img::stereoDisc();
    // Tracks 1 and 2 lose their titles but each keeps an entry with an empty title, so the number
    // of entries still matches "tracks".
    d.twoChannel->tracks[1].title.clear();
    d.twoChannel->tracks[2].title.clear();
    const std::string text = infoTextOf(d);
    EXPECT_NE(text.find("{\"title\": \"Allegro con brio\"},\n{\"title\": \"\"},\n{\"title\": \"\"}\n]"),
              std::string::npos)
        << text;
    const auto json = nlohmann::json::parse(text);
    EXPECT_EQ(json["tracks"], 3);
    EXPECT_EQ(json["track"].size(), 3u);
}

TEST(DiscInfoText, TitlesAndCatalogAreCleaned)
{
    img::Disc d = img::stereoDisc();
    // In the expected text the quote becomes an apostrophe, the backslash is doubled and the
    // trailing control byte is left out.
    d.catalog = "AB\"C\\D\x01";
    d.twoChannel->tracks[0].title = "Say \"Hi\" {now}";
    d.twoChannel->tracks[1].title = "C:\\Music\\Caf\xE9";
    d.texts[8] = "Tab\there~";
    const std::string text = infoTextOf(d);
    EXPECT_NE(text.find("\"catalog\": \"AB'C\\\\D\",\n"), std::string::npos) << text;
    // Quotes become apostrophes and each brace becomes one space.
    EXPECT_NE(text.find("{\"title\": \"Say 'Hi'  now \"},\n"), std::string::npos) << text;
    // The accented letter is kept, in UTF-8.
    EXPECT_NE(text.find("{\"title\": \"C:\\\\Music\\\\Caf\xC3\xA9\"},\n"), std::string::npos) << text;
    // The tab and the tilde each become a space; disc text 8 comes out under the album key.
    EXPECT_NE(text.find("\"album\": \"Tab here \",\n"), std::string::npos) << text;
    const auto json = nlohmann::json::parse(text);
    // After parsing, the doubled backslash reads back as a single one.
    EXPECT_EQ(json["catalog"], "AB'C\\D");
    EXPECT_EQ(json["track"][1]["title"], "C:\\Music\\Caf\xC3\xA9");
}

// Every text comes out as the inside of a valid JSON string: ASCII by the fixed rule, other
// characters kept, bytes that are not UTF-8 blanked so that no reader rejects the text.
TEST(DiscInfoText, CleaningKeepsCharactersAndStaysValidJson)
{
    const struct {
        const char* what;
        std::string in, out;
    } cases[] = {
        {"ASCII rule", "Say \"Hi\" {now}|~\x7F\t", "Say 'Hi'  now     "},
        {"backslash", "AC\\DC", "AC\\\\DC"},
        {"Latin-1 letters", "Caf\xC3\xA9 \xC2\xA0\xC3\xBF", "Caf\xC3\xA9 \xC2\xA0\xC3\xBF"},
        {"Japanese", "\xE4\xBA\xA4\xE9\x9F\xBF\xE6\x9B\xB2", "\xE4\xBA\xA4\xE9\x9F\xBF\xE6\x9B\xB2"},
        {"four-byte character", "a\xF0\x9F\x8E\xB5" "b", "a\xF0\x9F\x8E\xB5" "b"},
        {"C1 control", "a\xC2\x85" "b", "a b"},
        {"lone bytes", "a\xE9\xFF\x80" "b", "a   b"},
        {"sequence cut short", "a\xE4\xBA" "b", "a  b"},
        {"sequence at the end", "a\xE4\xBA", "a  "},
        {"overlong form", "a\xC0\xAF\xE0\x80\xAF", "a     "},
        {"surrogate", "a\xED\xA0\x80", "a   "},
        {"above U+10FFFF", "a\xF4\x90\x80\x80", "a    "},
    };
    // Bytes that are not valid UTF-8 become one space each. The three lone bytes give three spaces
    // and the cut two-byte sequence gives two spaces, but the whole two-byte C1 control gives a
    // single space.
    for (const auto& c : cases) {
        const std::string clean = disc_info_clean_text(c.in);
        EXPECT_EQ(clean, c.out) << c.what;
        EXPECT_TRUE(nlohmann::json::accept("\"" + clean + "\"")) << c.what;
    }
}

TEST(DiscInfoText, DiscWithoutTextsAndWithBlankCatalog)
{
    img::Disc d = img::stereoDisc();
    // With no disc texts and no genre, the empty catalog is still printed and is followed directly
    // by "tracks", while the text keys and category are left out.
    d.texts = {};
    d.catalog = "";
    d.discGenre = {};
    const std::string text = infoTextOf(d);
    EXPECT_NE(text.find("\"catalog\": \"\",\n\"tracks\": 3,"), std::string::npos) << text;
    for (const char* key : {"\"album\"", "\"artist\"", "\"publisher\"", "\"copyright\"", "\"category\""})
        EXPECT_EQ(text.find(key), std::string::npos) << key;
    EXPECT_TRUE(nlohmann::json::accept(text));
}

TEST(DiscInfoText, GenreSlotsAndUnknownCodes)
{
    img::Disc d = img::stereoDisc();
    // Four genre slots give the three category and genre pairs expected below; codes with no name
    // print as Unknown, and the album key follows the last pair.
    d.discGenre = {img::Genre{1, 14}, img::Genre{0, 5}, img::Genre{3, 30}, img::Genre{2, 255}};
    auto disc = openDisc(d);
    ASSERT_TRUE(disc.handle);
    const std::string text = infoText(*disc.handle);
    EXPECT_NE(text.find("\"category\": \"General\",\n\"genre\": \"Jazz\",\n"
                        "\"category\": \"Unknown\",\n\"genre\": \"Unknown\",\n"
                        "\"category\": \"Japanese\",\n\"genre\": \"Unknown\",\n\"album\""),
              std::string::npos)
        << text;
}

TEST(DiscInfoText, LongTitlesAreShortenedToFitTheBuffer)
{
    img::Disc d = img::stereoDisc();
    // 255 tracks of ~1700-byte titles would give about 440 KB of text.
    d.twoChannel->tracks.clear();
    for (int k = 0; k < 255; ++k) {
        img::Track t = img::track(std::string(1700, static_cast<char>('a' + k % 26)), {}, 1);
        d.twoChannel->tracks.push_back(t);
    }
    // No text channels, so the builder writes no text sector.
    d.twoChannel->textChannels = 0;
    auto disc = openDisc(d);
    ASSERT_TRUE(disc.handle);
    // The builder's single text sector cannot hold such titles: fill the model directly.
    for (auto& texts : disc.handle->area[0].texts)
        texts[track_text_title] = std::string(1700, 'x');
    const std::string text = infoText(*disc.handle);
    // The whole text stays below the buffer size, and the last track's title is cut to 64 bytes.
    EXPECT_LT(text.size(), DISC_INFO_TEXT_SIZE);
    const auto json = nlohmann::json::parse(text);
    ASSERT_EQ(json["track"].size(), 255u);
    EXPECT_EQ(json["track"][254]["title"].get<std::string>().size(), 64u);

    // A 100-byte buffer gets 99 characters plus the terminator, and the call still returns 0.
    std::vector<char> small(100);
    testing::internal::CaptureStdout();
    EXPECT_EQ(disc_info_text(disc.handle.get(), small), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string(small.data()).size(), 99u);
}

TEST(DiscInfoText, NoHandle)
{
    std::vector<char> buffer(DISC_INFO_TEXT_SIZE, 'q');
    testing::internal::CaptureStderr();
    // With no handle the call returns -1, writes an error to stderr and leaves the buffer
    // untouched.
    EXPECT_EQ(disc_info_text(nullptr, buffer), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No valid ScarletBook handle available\n");
    EXPECT_EQ(buffer[0], 'q');
}
