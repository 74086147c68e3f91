// libFuzzer target: the picture specification parser and the image header readers. The input's
// first line gives the first four parts of the specification; the rest becomes the picture file.
#include "tagging/flac_tool/ImageHeader.h"
#include "tagging/flac_tool/PictureSpecification.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string& pictureFile()
{
    static const std::string path = [] {
        char pattern[] = "/tmp/vorn-fuzz-picture-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0)
            std::abort();
        close(fd);
        return std::string(pattern);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string fields = newline == std::string::npos ? std::string() : input.substr(0, newline);
    const std::string picture = newline == std::string::npos ? input : input.substr(newline + 1);

    // The header readers on their own, whatever the data starts with.
    const auto* bytes = reinterpret_cast<const uint8_t*>(picture.data());
    vorn::flac_tool::read_png_header(bytes, picture.size());
    vorn::flac_tool::read_jpeg_header(bytes, picture.size());
    vorn::flac_tool::read_gif_header(bytes, picture.size());

    std::FILE* f = std::fopen(pictureFile().c_str(), "wb");
    if (!f)
        std::abort();
    std::fwrite(picture.data(), 1, picture.size(), f);
    std::fclose(f);

    const std::string spec = fields.empty() ? pictureFile() : fields + "|" + pictureFile();
    const char* reason = nullptr;
    vorn::flac_tool::flac_tool_parse_picture_specification(spec, &reason);
    return 0;
}
