// disc_open and everything that reads its model, over arbitrary bytes taken as the image
// from the Master TOC sector on.

#include "libsacd/disc_info_text.h"
#include "libsacd/output_names.h"
#include "libsacd/scarletbook_read.h"
#include "tests/sacd/MemorySectorInput.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto reader = sacd::disc_reader_from_input(std::make_unique<vorn::test::MemorySectorInput>(
        std::string_view(reinterpret_cast<const char*>(data), size), 510));
    auto handle = sacd::disc_open(reader.get());
    if (!handle)
        return 0;
    const std::string text = sacd::disc_info_text_string(*handle);
    if (text.size() >= sacd::DISC_INFO_TEXT_SIZE)
        __builtin_trap();
    sacd::album_dir_name(*handle);
    for (int a = 0; a < handle->area_count; ++a)
        for (int t = 0; t < handle->area[static_cast<std::size_t>(a)].toc.track_count; ++t)
            sacd::track_file_name(*handle, a, t, {});
    return 0;
}
