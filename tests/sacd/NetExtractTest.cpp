// An image served by a sector server on 127.0.0.1 extracts to the same files as the same image
// read from disk.
#include "sacd/isodsd_driver.h"
#include "tests/sacd/ExtractSupport.h"
#include "tests/sacd/FakeSectorServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace vorn::test;
namespace si = vorn::test::sacdimage;

// Each mode runs the driver twice with the same arguments except the source, once the ISO file and
// once the server's path, and compares the outputs file by file.
TEST(NetExtract, ServedImageGivesTheSameFilesAsTheLocalImage)
{
    TempDir dir;
    const DstDisc dst = dstDisc({3, 4});
    const si::Image img = si::build(dst.disc);
    const std::string iso = dir.file("disc.iso");
    img.write(iso);
    // The server answers from the same bytes that were written to disc.iso.
    FakeSectorServer server(imageHandler(img.bytes));

    struct Mode {
        const char* area;
        const char* kind;
        const char* decode;
    };
    for (const Mode& m : {Mode{"2", "s", "n"}, Mode{"2", "t", "n"}, Mode{"2", "t", "c"}}) {
        SCOPED_TRACE(std::string(m.kind) + m.decode);
        const std::string local = dir.file(std::string("local-") + m.kind + m.decode);
        const std::string remote = dir.file(std::string("net-") + m.kind + m.decode);
        runDriver(isodsd_mount_main, {"isodsd", m.area, m.kind, m.decode, iso, local});
        runDriver(isodsd_mount_main, {"isodsd", m.area, m.kind, m.decode, server.path(), remote});
        const std::vector<std::string> names = filesIn(local);
        // The local run must produce exactly two files, and the remote run the same names.
        ASSERT_EQ(names.size(), 2u);
        ASSERT_EQ(filesIn(remote), names);
        for (const std::string& name : names)
            EXPECT_EQ(readFile(remote + "/" + name), readFile(local + "/" + name)) << name;
    }
    // Shows that the remote runs actually went through the server.
    EXPECT_FALSE(server.requests().empty());
}
