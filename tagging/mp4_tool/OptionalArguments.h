#pragma once

#include "tagging/mp4_tool/ToolState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::mp4_tool {

// The optional arguments that follow an option's value on the tool's command line: read from
// argv[from] up to the argument count the run remembered (and never past a null entry), stopping
// at the first argument that begins with "-".

inline constexpr uint16_t kPackedEnglish = 5575;   // "eng"
inline constexpr uint16_t kPackedUndefined = 21956; // "und"

// The packed code of "lang=xxx": the code when the language table knows it, else "und".
uint16_t language_argument(std::string_view code);

// A 3GPP asset's: "lang=xxx", "UTF16", "movie", "track" (every track) and "track=N".
struct AssetArguments {
    uint16_t language = kPackedEnglish;
    bool utf16 = false;
    bool movie = false;
    bool everyTrack = false;
    std::optional<uint8_t> track;
};
AssetArguments read_asset_arguments(const ToolState& s, const char* const* argv, int from);

// An ID3 frame's: "lang=xxx", the text encoding ("UTF16LE" 1, "UTF16BE" 2, "LATIN1" 0; UTF-8, 3,
// when none is given), "root" (the file-level tag) and "track=N".
struct Id3Arguments {
    uint16_t language = kPackedEnglish;
    int encoding = 3;
    bool root = false;
    std::optional<uint8_t> track;
};
Id3Arguments read_id3_arguments(const ToolState& s, const char* const* argv, int from);

// The text after `key` in the first argument that begins with it; "1" when the key is
// "compressed" and that argument is given; an empty text when none matches.
std::string argument_value(const ToolState& s, const char* const* argv, int from, std::string_view key);

// The path without the extension of its last component (from its last "."); the whole path when
// that component has none.
std::string path_before_extension(std::string_view path);

} // namespace vorn::mp4_tool
