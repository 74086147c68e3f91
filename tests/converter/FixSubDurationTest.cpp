/*
 * Runs an SRT file of four cues through the driver with -fix_sub_duration into ASS, then looks for
 * each cue's Dialogue line with its expected start and end times.
 */
#include "tests/converter/DriverHarness.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using vorn::test::DriverHarness;

TEST(FixSubDuration, EachSubtitleEndsWhereTheNextStartsAndTheLastIsKept)
{
    vorn::test::TempDir dir;
    const std::string srt = dir.file("s.srt");
    // Hello is cut to end at 1.20, where World starts. World would end at 1.20, where Again
    // starts, which leaves it no length. Again keeps its own 2.50 end, since Last starts later at
    // 4.00.
    vorn::test::writeFile(srt, "1\n00:00:00,500 --> 00:00:03,000\nHello\n\n"
                               "2\n00:00:01,200 --> 00:00:01,800\nWorld\n\n"
                               "3\n00:00:01,200 --> 00:00:02,500\nAgain\n\n"
                               "4\n00:00:04,000 --> 00:00:05,000\nLast\n\n");
    DriverHarness h(vorn::test::Open::Everything);
    const std::string ass = dir.file("s.ass");
    ASSERT_EQ(h.run({"halvoran", "-y", "-fix_sub_duration", "-i", srt, ass}), 0);
    const std::string text = vorn::test::readFile(ass);
    EXPECT_NE(text.find("Dialogue: 0,0:00:00.50,0:00:01.20,Default,,0,0,0,,Hello"), std::string::npos) << text;
    EXPECT_EQ(text.find("World"), std::string::npos) << text; // no time left before the next one
    EXPECT_NE(text.find("Dialogue: 0,0:00:01.20,0:00:02.50,Default,,0,0,0,,Again"), std::string::npos) << text;
    EXPECT_NE(text.find("Dialogue: 0,0:00:04.00,0:00:05.00,Default,,0,0,0,,Last"), std::string::npos) << text;
}
