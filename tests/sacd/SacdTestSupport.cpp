/*
 * Writes a built image into the result's own temporary directory and opens it through the disc
 * reader, keeping what opening printed to stderr.
 */
#include "tests/sacd/SacdTestSupport.h"

#include <gtest/gtest.h>

namespace vorn::test {

OpenedDisc openImage(const sacdimage::Image& image)
{
    OpenedDisc opened;
    const std::string path = opened.dir->file("disc.iso");
    image.write(path);
    testing::internal::CaptureStderr();
    opened.reader = sacd::disc_reader_open(path.c_str());
    // The handle is opened only if the reader opened; otherwise it stays empty.
    if (opened.reader)
        opened.handle = sacd::disc_open(opened.reader.get());
    opened.messages = testing::internal::GetCapturedStderr();
    return opened;
}

OpenedDisc openDisc(const sacdimage::Disc& disc)
{
    return openImage(sacdimage::build(disc));
}

} // namespace vorn::test
