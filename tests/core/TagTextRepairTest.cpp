#include "core/TagTextRepair.h"

#include <gtest/gtest.h>

TEST(TagTextRepair, KoreanOnlyFromLatin1ContainersAndOnlyWhenItChangesTheText)
{
    // "한국어" as EUC-KR bytes, handed over by the demuxer as Latin-1 characters.
    const std::string mangled = "\xc3\x87\xc3\x91\xc2\xb1\xc2\xb9\xc2\xbe\xc3\xae";
    struct Case {
        std::string text;
        bool latin1Container;
        std::string expected;
    } cases[] = {
        {mangled, true, "한국어"},
        {mangled, false, mangled},
        {"Björk", true, "Björk"},        // not valid EUC-KR: kept
        {"Motörhead", false, "Motörhead"},
        {"süß", false, "süß"},
        {"Plain ASCII", true, "Plain ASCII"},
        {"日本語", true, "日本語"},        // not Latin-1: kept
        {"", true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(repairTagText(c.text, c.latin1Container), c.expected) << c.text;
}

TEST(TagTextRepair, Latin1Containers)
{
    for (const char* name : {"mp3", "aiff", "wav", "dsf", "iff"})
        EXPECT_TRUE(tagsMayBeLatin1(name)) << name;
    for (const char* name : {"flac", "ogg", "mov,mp4,m4a,3gp,3g2,mj2", "asf", "wv", "matroska,webm", ""})
        EXPECT_FALSE(tagsMayBeLatin1(name)) << name;
}
