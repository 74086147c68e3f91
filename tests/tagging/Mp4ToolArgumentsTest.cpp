/*
 * Checks how the MP4 tool reads the optional arguments that follow an option. Each reader starts
 * at a given index of the argument table and stops at the next entry that begins with a dash, at
 * the count kept in ToolState, or at a null entry. Languages are packed three-letter codes, and
 * track numbers must fit in a byte. Keys are looked up either as "key=" prefixes or as bare flags.
 * The last test covers how path_before_extension strips an extension.
 */
#include "tagging/mp4_tool/OptionalArguments.h"

#include "tagging/mp4_tool/Helpers.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vorn::mp4_tool;

namespace {

// An argument table as the entry receives it: null from the count on.
struct Arguments {
    // Padded with nulls to 100 entries, so a count larger than the list still meets a null before
    // the end of the vector.
    std::vector<const char*> argv;
    ToolState s;

    Arguments(std::initializer_list<const char*> args, int count = -1) : argv(args)
    {
        // A negative count means the list's own length. A smaller count hides the later entries
        // from the readers, as BoundedByTheRememberedCount uses.
        s.argCount = count < 0 ? int(argv.size()) : count;
        argv.resize(100, nullptr);
    }
};

TEST(OptionalArguments, AssetOptions)
{
    Arguments a({"halvoran", "f.3gp", "--title", "Song", "lang=fra", "UTF16", "track=3", "movie", "-next", "track"});
    // Index 4 is "lang=fra". Reading runs through "movie" at index 7 and stops at "-next".
    const AssetArguments got = read_asset_arguments(a.s, a.argv.data(), 4);
    EXPECT_EQ(got.language, pack_language("fra"));
    EXPECT_TRUE(got.utf16);
    EXPECT_TRUE(got.movie);
    EXPECT_EQ(got.track, uint8_t(3));
    EXPECT_FALSE(got.everyTrack); // "track" comes after the next option
    // Index 8 is the option "-next" itself, so nothing is read and every field keeps its default:
    // English, no encoding flag, no track.
    const AssetArguments defaults = read_asset_arguments(a.s, a.argv.data(), 8);
    EXPECT_EQ(defaults.language, kPackedEnglish);
    EXPECT_FALSE(defaults.utf16 || defaults.movie || defaults.everyTrack || defaults.track);
    Arguments every({"halvoran", "f.3gp", "--title", "Song", "track"});
    EXPECT_TRUE(read_asset_arguments(every.s, every.argv.data(), 4).everyTrack);
}

TEST(OptionalArguments, LanguagesAndTrackNumbers)
{
    struct Case {
        const char* arg;
        uint16_t language;
    };
    // Of these only "eng" packs to itself. Upper case, two or four letters, an empty value and
    // "xqz" all fall back to the undefined code.
    for (const Case& c : {Case{"lang=eng", kPackedEnglish}, Case{"lang=und", kPackedUndefined}, Case{"lang=xqz", kPackedUndefined},
             Case{"lang=ENG", kPackedUndefined}, Case{"lang=en", kPackedUndefined}, Case{"lang=engl", kPackedUndefined},
             Case{"lang=", kPackedUndefined}}) {
        Arguments a({"halvoran", "f", "--x", c.arg});
        EXPECT_EQ(read_id3_arguments(a.s, a.argv.data(), 3).language, c.language) << c.arg;
    }
    // A track must be a whole decimal number from 0 to 255. Empty, out-of-range, negative,
    // trailing-text and overflowing values leave no track.
    for (const char* bad : {"track=", "track=256", "track=-1", "track=2x", "track=99999999999999999999"}) {
        Arguments a({"halvoran", "f", "--x", bad});
        EXPECT_FALSE(read_id3_arguments(a.s, a.argv.data(), 3).track) << bad;
    }
    Arguments a({"halvoran", "f", "--x", "track=255"});
    EXPECT_EQ(read_id3_arguments(a.s, a.argv.data(), 3).track, uint8_t(255));
}

TEST(OptionalArguments, Id3Options)
{
    struct Case {
        const char* arg;
        int encoding;
    };
    for (const Case& c : {Case{"UTF16LE", 1}, Case{"UTF16BE", 2}, Case{"LATIN1", 0}, Case{"UTF16", 3}}) {
        Arguments a({"halvoran", "f", "--ID3Tag", "TIT2", "x", c.arg, "root"});
        const Id3Arguments got = read_id3_arguments(a.s, a.argv.data(), 5);
        EXPECT_EQ(got.encoding, c.encoding) << c.arg;
        EXPECT_TRUE(got.root);
    }
}

TEST(OptionalArguments, BoundedByTheRememberedCount)
{
    // Entries past the count are not read, even when the table holds them.
    Arguments a({"halvoran", "f", "--x", "v", "UTF16LE", "compressed", "desc=later"}, 4);
    // With a count of 4, a reader that starts at index 4 sees nothing, so the encoding stays at
    // its default of 3. A null table gives the same result.
    EXPECT_EQ(read_id3_arguments(a.s, a.argv.data(), 4).encoding, 3);
    EXPECT_EQ(argument_value(a.s, a.argv.data(), 4, "compressed"), "");
    EXPECT_EQ(read_id3_arguments(a.s, nullptr, 4).encoding, 3);
    // argv[2] is already null, so the search ends there instead of running on toward entry 50.
    Arguments past({"halvoran", "f"}, 50); // a count beyond the table's entries stops at the null
    EXPECT_EQ(argument_value(past.s, past.argv.data(), 2, "desc="), "");
}

TEST(OptionalArguments, KeyLookup)
{
    Arguments a({"halvoran", "f", "--ID3Tag", "APIC", "p.jpg", "desc=Front", "compressed", "mimetype=image/png", "-o", "desc=x"});
    EXPECT_EQ(argument_value(a.s, a.argv.data(), 5, "desc="), "Front");
    EXPECT_EQ(argument_value(a.s, a.argv.data(), 5, "mimetype="), "image/png");
    // A key without "=" that appears as a bare entry reads as "1". A key that is missing reads as
    // empty.
    EXPECT_EQ(argument_value(a.s, a.argv.data(), 5, "compressed"), "1");
    EXPECT_EQ(argument_value(a.s, a.argv.data(), 5, "filename="), "");
    // Starting at index 6, the search passes "compressed" and then stops at "-o", before it
    // reaches "desc=x".
    EXPECT_EQ(argument_value(a.s, a.argv.data(), 6, "desc="), ""); // the later one follows an option
}

TEST(OptionalArguments, PathBeforeExtension)
{
    // Only a dot in the last path component counts, so a dot in a folder name is kept, and a
    // leading dot leaves nothing.
    EXPECT_EQ(path_before_extension("/music/a.song.m4a"), "/music/a.song");
    EXPECT_EQ(path_before_extension("/music.d/song"), "/music.d/song");
    EXPECT_EQ(path_before_extension("song"), "song");
    EXPECT_EQ(path_before_extension("song."), "song");
    EXPECT_EQ(path_before_extension(".m4a"), "");
}

} // namespace
