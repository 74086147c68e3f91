/*
 * Tests that freeform '----' items, each a 'mean' domain, a 'name' and one or more 'data' values,
 * can be read from one MPEG-4 file and written unchanged into another. Fixture files are built in
 * memory with the mp4 box helpers and written to a temporary folder. The test reads the source,
 * checks that the bare target holds none, writes the values into a third file, and reads them
 * back. It also checks that every media chunk of the fixture is still present in the output.
 */
#include "tagging/mp4_tool/ReverseDnsCopy.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Mp4Fixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace mp4 = vorn::test::mp4;
using vorn::mp4_tool::ReverseDnsValue;

namespace {

// Builds one '----' item: full boxes for the domain and the name, then one 'data' box per value.
// Each 'data' box holds the 32-bit type, four zero bytes and the raw value bytes.
std::string item(const std::string& domain, const std::string& name, const std::vector<std::pair<uint32_t, std::string>>& values)
{
    std::string content = mp4::fullBox("mean", 0, domain) + mp4::fullBox("name", 0, name);
    for (const auto& [type, value] : values)
        content += mp4::box("data", mp4::be32(type) + mp4::be32(0) + value);
    return mp4::box("----", content);
}

} // namespace

// The '----' values of one file go into another as they were: domain, name, data type, bytes,
// several values of one name in a domain of its own; the media data stays.
TEST(Mp4ReverseDnsCopy, ValuesTravelToAnotherFileAsTheyWere)
{
    vorn::test::TempDir dir;
    // The explicit length of 4 keeps the embedded NUL, so the value cannot be cut at the first
    // zero byte.
    const std::string binary("\x00\x01\xff\x02", 4);
    mp4::TinyOptions withItems;
    withItems.extraItems = item("com.apple.iTunes", "iTunNORM", {{1, " 00000001 00000002"}})
                         + item("org.example", "mood", {{1, "calm"}, {1, "late"}})
                         + item("org.example", "blob", {{0, binary}});
    vorn::test::writeFile(dir.file("from.m4a"), mp4::tinyM4a(withItems));
    vorn::test::writeFile(dir.file("to.m4a"), mp4::tinyM4a());
    const std::vector<ReverseDnsValue> expected = {
        {"com.apple.iTunes", "iTunNORM", 1, " 00000001 00000002"},
        {"org.example", "mood", 1, "calm"},
        {"org.example", "mood", 1, "late"},
        {"org.example", "blob", 0, binary},
    };
    EXPECT_EQ(vorn::mp4_tool::read_reverse_dns_items(dir.file("from.m4a")), expected);
    // The target fixture has no extra items, so it starts with no reverse-DNS values.
    EXPECT_TRUE(vorn::mp4_tool::read_reverse_dns_items(dir.file("to.m4a")).empty());

    // Writes to out.m4a and leaves to.m4a as it was on disk.
    ASSERT_TRUE(vorn::mp4_tool::write_reverse_dns_items(dir.file("to.m4a"), expected, dir.file("out.m4a")));
    EXPECT_EQ(vorn::mp4_tool::read_reverse_dns_items(dir.file("out.m4a")), expected);
    const std::string out = vorn::test::readFile(dir.file("out.m4a"));
    // Each chunk of the tiny fixture must appear somewhere in the output, so the media data is
    // shown to survive the rewrite.
    for (const std::string& chunk : mp4::tinyChunks())
        EXPECT_NE(out.find(chunk), std::string::npos);
}
