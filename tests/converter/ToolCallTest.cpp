/*
 * Tests two functions from ToolCall.h. ToolArgv builds a null-terminated C argument vector from
 * strings, within limits on the argument count and length, and refuses input beyond them.
 * carryLongTags moves global -metadata values too long for an argument into ffmetadata file text
 * and rewrites the argument list to read that file as one more input. Its tests read the text back
 * through libavformat's ffmetadata demuxer to prove each value survives escaping, and they check
 * that each rewritten list passes ToolArgv.
 */
#include "Converter/encoder/ToolCall.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstring>
#include <optional>

using converter::ToolArgv;

TEST(ToolArgv, CopiesEachArgumentIntoItsOwnBuffer)
{
    // The test uses 24 arguments, one of them 2000 bytes long. bufferSize is expected to be 6144,
    // which is 24 x 256, the same argc x 256 budget as in the refusal cases, and not the sum of
    // the string lengths.
    std::vector<std::string> args(24, "-y");
    args[0] = "halvoran";
    args[5] = std::string(2000, 'p');
    ToolArgv argv(args);
    ASSERT_TRUE(argv.valid());
    EXPECT_EQ(argv.argc(), 24);
    EXPECT_EQ(argv.bufferSize(), 6144u);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(std::string(argv.argv()[i]), args[static_cast<size_t>(i)]);
    // Like the argv of a C main, the vector ends with a null pointer after the last argument.
    EXPECT_EQ(argv.argv()[24], nullptr);
    // Two equal strings, "-y" at index 1 and index 0's neighbours, must still get separate buffers
    // rather than share one.
    EXPECT_NE(static_cast<void*>(argv.argv()[0]), static_cast<void*>(argv.argv()[1]));
}

TEST(ToolArgv, RefusesVectorsThatDoNotFit)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    // The refusal cases: no arguments at all, one argument over the accepted 100, and a
    // 512-character argument where two arguments give argc x 256 = 512.
    const Case cases[] = {
        {"empty", {}},
        {"101 arguments", std::vector<std::string>(101, "x")},
        {"argument longer than argc x 256", {"halvoran", std::string(512, 'a')}},
    };
    for (const auto& c : cases) {
        ToolArgv argv(c.args);
        EXPECT_FALSE(argv.valid()) << c.what;
        // A refused vector still hands out an argv whose first entry is null, so a caller sees an
        // empty argument list.
        EXPECT_EQ(argv.argv()[0], nullptr) << c.what;
    }
    // These cases mark the limits: 100 arguments pass where 101 fail, and with two arguments 511
    // characters pass where 512 fail.
    EXPECT_TRUE(ToolArgv(std::vector<std::string>(100, "x")).valid());
    EXPECT_TRUE(ToolArgv({"halvoran", std::string(511, 'a')}).valid());
}

// The ffmetadata file, as libavformat's reader takes it, gives every carried value back whole:
// line ends (CR LF, a lone CR, LF), the characters the format treats specially, a value that
// ends with a backslash, each followed by the next value.
TEST(CarryLongTags, TheFileReadsBackAsTheValues)
{
    // A 3000-character prefix makes each value too long for an argument, so carryLongTags must
    // move it into the file.
    const std::string lines = std::string(3000, 'x');
    const struct Case {
        const char* what;
        std::string value;
    } cases[] = {
        {"CR LF line ends", lines + "one\r\ntwo\r\n"},
        {"a lone CR", lines + "a\rb\r"},
        {"the format's own characters", lines + "=;#\\\n;x\n#y"},
        {"a backslash at the end", lines + "end\\"},
        {"a backslash before a line end", lines + "a\\\r\nb\\\n"},
    };
    vorn::test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case reuses the same file name, so each case overwrites the file the one before it
        // wrote.
        const std::string file = dir.file("tags.ffmetadata");
        const std::optional<converter::CarriedTags> carried = converter::carryLongTags(
            {"halvoran", "-y", "-i", "in.wav", "-metadata", "lyrics=" + c.value, "-metadata", "title=" + c.value,
             "-metadata", "artist=Band", "out.flac"},
            file);
        ASSERT_TRUE(carried);
        // carryLongTags only returns the text, and the test writes it out so that libavformat can
        // read it as a file.
        vorn::test::writeFile(file, carried->fileText);
        AVFormatContext* ic = nullptr;
        // The ffmetadata demuxer is forced here because the file's name is not what chooses the
        // format.
        ASSERT_EQ(avformat_open_input(&ic, file.c_str(), av_find_input_format("ffmetadata"), nullptr), 0);
        const auto tag = [&](const char* key) {
            const AVDictionaryEntry* e = av_dict_get(ic->metadata, key, nullptr, 0);
            // A missing key reads as "(none)", so a lost tag shows up in the failure message
            // instead of as an empty string.
            return e ? std::string(e->value) : std::string("(none)");
        };
        EXPECT_EQ(tag("lyrics"), c.value);
        EXPECT_EQ(tag("title"), c.value);
        // Exactly two tags are expected: artist=Band is short and stays an argument, so the file
        // holds only the two long values.
        EXPECT_EQ(av_dict_count(ic->metadata), 2);
        avformat_close_input(&ic);
    }
}

// A global tag value too long for its argument goes to an ffmetadata file read as one more input,
// mapped ahead of the run's other tag maps; a value that fits stays an argument.
TEST(CarryLongTags, TakesTheValuesThatDoNotFitIntoAFile)
{
    // longText contains each character the format escapes. escaped is how that text must appear in
    // the file, with a backslash before each of =, ;, #, the backslash itself and the newline.
    const std::string longText = std::string(5000, 'l') + "=;#\\\nend";
    const std::string escaped = std::string(5000, 'l') + "\\=\\;\\#\\\\\\\nend";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> carried; // empty: unchanged
        std::string fileText;
    };
    // In the rewritten lists, -f ffmetadata and the file's -i come right after the run's last
    // input. That new input's index is mapped first: 1 with one input, 2 with two. Next comes the
    // map the run would otherwise use: 0 by default, or the run's own -map_metadata moved up
    // behind it. Without a map of their own, the runs blank creation_time, and also blank duration
    // when -ss and -t cut the length. Short -metadata values stay in place.
    const Case cases[] = {
        {"every value fits", {"halvoran", "-y", "-i", "in.mp3", "-metadata", "title=T", "out.m4a"}, {}, ""},
        {"no tag map: the first input's tags as by default",
         {"halvoran", "-y", "-i", "in.mp3", "-vn", "-metadata", "lyrics=" + longText, "-metadata", "title=T", "out.m4a"},
         {"halvoran", "-y", "-i", "in.mp3", "-f", "ffmetadata", "-i", "tags.txt", "-map_metadata", "1", "-map_metadata",
          "0", "-metadata", "creation_time=", "-vn", "-metadata", "title=T", "out.m4a"},
         ";FFMETADATA1\nlyrics=" + escaped + "\n"},
        {"a cut's length drops the source's duration",
         {"halvoran", "-y", "-i", "in.flac", "-ss", "1", "-t", "2", "-metadata", "title=" + longText, "out.flac"},
         {"halvoran", "-y", "-i", "in.flac", "-f", "ffmetadata", "-i", "tags.txt", "-map_metadata", "1", "-map_metadata",
          "0", "-metadata", "creation_time=", "-metadata", "duration=", "-ss", "1", "-t", "2", "out.flac"},
         ";FFMETADATA1\ntitle=" + escaped + "\n"},
        {"tag maps of its own: the file's first",
         {"halvoran", "-y", "-i", "a.wav", "-i", "src.dff", "-map", "0:a", "-map_metadata", "1", "-metadata",
          "lyrics-eng=" + longText, "out.flac"},
         {"halvoran", "-y", "-i", "a.wav", "-i", "src.dff", "-f", "ffmetadata", "-i", "tags.txt", "-map", "0:a",
          "-map_metadata", "2", "-map_metadata", "1", "out.flac"},
         ";FFMETADATA1\nlyrics-eng=" + escaped + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<converter::CarriedTags> carried = converter::carryLongTags(c.args, "tags.txt");
        ASSERT_TRUE(carried);
        // When the case lists no rewritten arguments, the run must come back unchanged and the
        // file text must be empty.
        EXPECT_EQ(carried->args, c.carried.empty() ? c.args : c.carried);
        EXPECT_EQ(carried->fileText, c.fileText);
        // Each rewritten list must still fit ToolArgv's limits, so the carried run can be started.
        EXPECT_TRUE(ToolArgv(carried->args).valid());
    }
    // A stream's value has no place in the file: the run is refused, never cut.
    EXPECT_FALSE(converter::carryLongTags({"halvoran", "-i", "a.wav", "-metadata:s:a:0", "title=" + longText, "o.flac"},
                                          "tags.txt"));
}
