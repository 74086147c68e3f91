/*
 * Maps a codec format name to the way the tag editor handles it, using a linear search of a fixed
 * table. Any format that is not in the table falls back to the metadata driver's rewrite.
 * fileTagRoute starts from that route and then checks the file itself, so a RIFX WAV file or an
 * Ogg file whose comments cannot be edited also falls back to the rewrite. formatHoldsPictures
 * depends on the format's route alone.
 */
#include "tagging/editor/TagRoutes.h"

#include "tagging/editor/OggComments.h"
#include "tagging/editor/RiffChunks.h"

#include <array>
#include <string_view>
#include <utility>

namespace {

// MPEG-4: every extension of a brand the MPEG-4 tag tool takes (songs, audiobooks, ringtones,
// video, QuickTime, 3GPP and 3GPP2).
constexpr std::array<std::pair<std::string_view, TagRoute>, 24> kRoutes{{
    {"DSF", TagRoute::Dsd},       {"DFF", TagRoute::Dsd},        {"MP3", TagRoute::Id3InFront}, {"WV", TagRoute::ApeBehind},
    {"APE", TagRoute::ApeBehind}, {"MPC", TagRoute::ApeBehind},  {"TTA", TagRoute::ApeBehind},  {"M4A", TagRoute::Mpeg4},
    {"M4B", TagRoute::Mpeg4},     {"M4R", TagRoute::Mpeg4},      {"M4V", TagRoute::Mpeg4},      {"MP4", TagRoute::Mpeg4},
    {"MOV", TagRoute::Mpeg4},     {"3GP", TagRoute::Mpeg4},      {"3G2", TagRoute::Mpeg4},      {"FLAC", TagRoute::Flac},
    {"OGG", TagRoute::Ogg},       {"OGA", TagRoute::Ogg},        {"OPUS", TagRoute::Ogg},       {"AIF", TagRoute::Aiff},
    {"AIFF", TagRoute::Aiff},     {"AIFC", TagRoute::Aiff},      {"WAV", TagRoute::Wav},        {"WMA", TagRoute::Asf},
}};

} // namespace

TagRoute tagRoute(const std::string& codecFormat)
{
    // The comparison is exact and case-sensitive, so "mp3" matches no entry and gets Rewrite;
    // callers must pass the upper-case extension.
    for (const auto& [format, route] : kRoutes)
        if (codecFormat == format)
            return route;
    return TagRoute::Rewrite;
}

TagRoute fileTagRoute(const std::string& path, const std::string& codecFormat)
{
    const TagRoute route = tagRoute(codecFormat);
    // Short-circuiting means each file probe runs only for its own route: isRifxFile only for Wav
    // and oggCommentsEditable only for Ogg. For example, "WAV" on a big-endian RIFX file yields
    // Rewrite.
    if ((route == TagRoute::Wav && metaedit::isRifxFile(path)) || (route == TagRoute::Ogg && !metaedit::oggCommentsEditable(path)))
        return TagRoute::Rewrite;
    return route;
}

bool formatHoldsPictures(const std::string& codecFormat)
{
    // This looks at the format only, never the file, so "WAV" answers true even for a RIFX file
    // that fileTagRoute would send to the rewrite; "WMA" and "MKV" answer false, "FLAC" true.
    const TagRoute route = tagRoute(codecFormat);
    // The ASF header keeps the file's own pictures; the driver's rewrite stores none.
    return route != TagRoute::Asf && route != TagRoute::Rewrite;
}
