/*
 * Reads the words that follow a tool option into the fields of the 3GP asset and ID3 option
 * structures, and looks up one key's value. Reading stops at the first argument that begins with
 * '-'. Unknown words are skipped. When a field is named twice, the later word wins, except in
 * argument_value, which keeps the first match.
 */
#include "tagging/mp4_tool/OptionalArguments.h"

#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/Tables.h"

#include <charconv>

namespace vorn::mp4_tool {

namespace {

// Calls `take` with each optional argument from argv[from] on.
template <typename F>
void each_argument(const ToolState& s, const char* const* argv, int from, F&& take)
{
    if (!argv || from < 0) return;
    // Reading also stops at argCount or at a null. For example, "lang=eng UTF16 --title" yields
    // two words.
    for (int i = from; i < s.argCount && argv[i] && argv[i][0] != '-'; ++i) take(std::string_view(argv[i]));
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// "track=N": a track number of 0 to 255; none for anything else.
std::optional<uint8_t> track_number(std::string_view text)
{
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // "7" gives 7. "300", "7x" and an empty text give none, so the track field is cleared.
    if (error != std::errc() || at != end || value > 255) return std::nullopt;
    return uint8_t(value);
}

} // namespace

uint16_t language_argument(std::string_view code)
{
    // A code that is not three characters, is not known, or packs to 0 becomes kPackedUndefined.
    if (code.size() != 3 || !language_known(code)) return kPackedUndefined;
    const uint16_t packed = pack_language(code);
    return packed != 0 ? packed : kPackedUndefined;
}

AssetArguments read_asset_arguments(const ToolState& s, const char* const* argv, int from)
{
    AssetArguments a;
    each_argument(s, argv, from, [&](std::string_view arg) {
        // A bad lang= resets an earlier good one to undefined.
        if (starts_with(arg, "lang=")) a.language = language_argument(arg.substr(5));
        else if (arg == "UTF16") a.utf16 = true;
        else if (arg == "movie") a.movie = true;
        else if (arg == "track") a.everyTrack = true;
        else if (starts_with(arg, "track=")) a.track = track_number(arg.substr(6));
    });
    return a;
}

Id3Arguments read_id3_arguments(const ToolState& s, const char* const* argv, int from)
{
    Id3Arguments a;
    each_argument(s, argv, from, [&](std::string_view arg) {
        if (starts_with(arg, "lang=")) a.language = language_argument(arg.substr(5));
        else if (arg == "UTF16LE") a.encoding = 1;
        else if (arg == "UTF16BE") a.encoding = 2;
        else if (arg == "LATIN1") a.encoding = 0;
        else if (arg == "root") a.root = true;
        else if (starts_with(arg, "track=")) a.track = track_number(arg.substr(6));
    });
    return a;
}

std::string argument_value(const ToolState& s, const char* const* argv, int from, std::string_view key)
{
    std::optional<std::string> value;
    each_argument(s, argv, from, [&](std::string_view arg) {
        // The first match is kept, and an empty key matches nothing, so the result is then an
        // empty text.
        if (value || key.empty()) return;
        // "compressed" is a bare word with the value "1". Any other key is a prefix whose rest is
        // the value, so key "name=" with "name=x" gives "x".
        if (key == "compressed" && arg == key) value.emplace("1");
        else if (starts_with(arg, key)) value = std::string(arg.substr(key.size()));
    });
    return value.value_or(std::string());
}

std::string path_before_extension(std::string_view path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a directory, so "dir.v2/file" stays whole while
    // "a/b.mp4" gives "a/b".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::string(path);
    return std::string(path.substr(0, dot));
}

} // namespace vorn::mp4_tool
