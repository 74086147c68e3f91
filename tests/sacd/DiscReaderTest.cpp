/*
 * Checks how a path becomes a sector reader. A path is taken as a network address only when it has
 * the exact four-number-and-port form and no file of that name exists. File readers count only
 * whole sectors and report open errors on stderr. Test images are temporary files made of whole
 * sectors, each filled with one letter.
 */
#include "libsacd/file_sector_input.h"
#include "libsacd/scarletbook_read.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sacd;
using vorn::test::TempDir;

namespace {

// Sector s is filled with the letter 'a' + s, so the first byte read shows which sector came back;
// partialBytes of 'z' add a tail shorter than a sector.
std::string sectorsOf(int count, int partialBytes = 0)
{
    std::string bytes;
    for (int s = 0; s < count; ++s)
        bytes += std::string(SECTOR_SIZE, static_cast<char>('a' + s));
    return bytes + std::string(static_cast<std::size_t>(partialBytes), 'z');
}

struct Opened {
    disc_reader_ptr reader;
    std::string messages;
};

// Opens with stderr captured so each test can compare the exact messages.
Opened openReader(const std::string& path)
{
    testing::internal::CaptureStderr();
    Opened o{disc_reader_open(path.c_str()), {}};
    o.messages = testing::internal::GetCapturedStderr();
    return o;
}

} // namespace

// A network path needs four numbers from 0 to 255 and a port from 1 to 65535, with nothing after
// the port.
TEST(SectorInput, NetworkFormIsExactlyFourNumbersAndAPort)
{
    const struct {
        const char* path;
        bool network;
    } cases[] = {
        {"192.168.1.20:3000", true},
        {"0.0.0.0:1", true},
        {"10.0.0.1:65535", true},
        {"/m/J.S.Bach. Mass: Kyrie.iso", false},
        {"a.b.c.d:1234", false},
        {"256.1.1.1:80", false},
        {"1.2.3:80", false},
        {"1.2.3.4.5:80", false},
        {"1.2.3.4:0", false},
        {"1.2.3.4:65536", false},
        {"1.2.3.4:80x", false},
        {"1.2.3.4:", false},
        {"host.example.org:80", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_network_sector_path(c.path), c.network) << c.path;
}

TEST(SectorInput, ExistingFileNeverUsesTheNetworkInput)
{
    TempDir dir;
    const std::string oddName = dir.file("1.2.3.4:80");
    vorn::test::writeFile(oddName, sectorsOf(1));
    EXPECT_EQ(select_sector_input(oddName.c_str()), sector_input_kind::file);
    // The same name with no such file is taken as a network address; a missing path without that
    // form still counts as a file.
    EXPECT_EQ(select_sector_input("1.2.3.4:80"), sector_input_kind::network);
    EXPECT_EQ(select_sector_input("/no/such/J.S.Bach. Mass: Kyrie.iso"), sector_input_kind::file);
}

TEST(DiscReader, FileWithDotsAndColonOpensAsFile)
{
    TempDir dir;
    const std::string path = dir.file("J.S.Bach. Mass: Kyrie.iso");
    vorn::test::writeFile(path, sectorsOf(3));
    Opened o = openReader(path);
    ASSERT_TRUE(o.reader);
    EXPECT_EQ(o.messages, "");
    EXPECT_EQ(disc_reader_total_sectors(o.reader.get()), 3u);
    std::vector<std::uint8_t> buffer(SECTOR_SIZE);
    EXPECT_EQ(disc_reader_read_sectors(o.reader.get(), 2, buffer), 1);
    EXPECT_EQ(buffer[0], 'c');
}

TEST(DiscReader, ReadAtTheEndGivesWholeSectorsOnly)
{
    TempDir dir;
    const std::string path = dir.file("short.iso");
    // Three sectors plus 1000 bytes count as 3 sectors, and the tail is ignored.
    vorn::test::writeFile(path, sectorsOf(3, 1000));
    Opened o = openReader(path);
    ASSERT_TRUE(o.reader);
    EXPECT_EQ(disc_reader_total_sectors(o.reader.get()), 3u);
    std::vector<std::uint8_t> buffer(5 * SECTOR_SIZE);
    // Asking for 5 sectors from sector 1 gives only sectors 1 and 2, so the second sector in the
    // buffer holds 'c'.
    EXPECT_EQ(disc_reader_read_sectors(o.reader.get(), 1, buffer), 2);
    EXPECT_EQ(buffer[SECTOR_SIZE], 'c');
    // Reads that start at or past the end, or that go into an empty buffer, give 0 sectors.
    EXPECT_EQ(disc_reader_read_sectors(o.reader.get(), 3, buffer), 0);
    EXPECT_EQ(disc_reader_read_sectors(o.reader.get(), 100, buffer), 0);
    EXPECT_EQ(disc_reader_read_sectors(o.reader.get(), 0, {}), 0);
}

TEST(DiscReader, PathsThatCannotBeOpened)
{
    TempDir dir;
    const std::string missing = dir.file("missing.iso");
    // A directory and a missing file each fail with their own stderr lines, and the missing file's
    // line is followed by the system's error text.
    const struct {
        std::string path;
        std::string messages;
    } cases[] = {
        {dir.path().string(),
         "sacdimage: Couldn't find sacd name.\nsacdimage: Could not open " + dir.path().string() + "\n"},
        {missing, "sacdimage: Can't stat " + missing + "\nNo such file or directory\n"},
    };
    for (const auto& c : cases) {
        Opened o = openReader(c.path);
        EXPECT_FALSE(o.reader) << c.path;
        EXPECT_EQ(o.messages, c.messages);
    }
}

TEST(DiscReader, ReaderWithoutInputReportsFatalBlockRead)
{
    std::vector<std::uint8_t> buffer(SECTOR_SIZE);
    testing::internal::CaptureStderr();
    // A null reader reads nothing, reports a fatal block-read error and has 0 sectors.
    EXPECT_EQ(disc_reader_read_sectors(nullptr, 0, buffer), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "sacdimage: Fatal error in block read.\n");
    EXPECT_EQ(disc_reader_total_sectors(nullptr), 0u);
}
