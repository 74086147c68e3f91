#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorn::mp4_tool {

// How a picture is to be prepared before it is embedded.
struct PictureOptions {
    enum class Output { Same, Jpeg, Png };
    unsigned maxDimension = 0;        // the longer side at most this many pixels (0: any)
    bool square = false;              // drawn as a square of the shorter side
    unsigned width = 0, height = 0;   // a given pixel size (both set), before the rules above
    uint64_t maxBytes = 0;            // a JPEG larger than this is made again at lower quality
    Output output = Output::Same;     // a format the result must have
};

// The picture at `path` drawn at the size the options ask for and written as JPEG (quality 0.7,
// lowered in steps of 0.05 while over maxBytes, at most ten times) or PNG to
// "<path less its extension>-resized-<n>.jpg|.png"; that path, `path` itself when nothing needs
// changing, or none after "Image '<path>' could not be loaded.".
std::optional<std::string> resize_image(const std::string& path, const PictureOptions& options);

} // namespace vorn::mp4_tool
