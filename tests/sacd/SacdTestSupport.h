#pragma once

#include "libsacd/scarletbook_read.h"
#include "tests/support/SacdImage.h"
#include "tests/support/TempDir.h"

#include <memory>
#include <string>

namespace vorn::test {

// An image written to a file, opened through the file input; what opening wrote to stderr.
struct OpenedDisc {
    std::shared_ptr<TempDir> dir = std::make_shared<TempDir>();
    sacd::disc_reader_ptr reader;
    sacd::disc_handle_ptr handle;
    std::string messages;
};

OpenedDisc openImage(const sacdimage::Image& image);
OpenedDisc openDisc(const sacdimage::Disc& disc);

} // namespace vorn::test
