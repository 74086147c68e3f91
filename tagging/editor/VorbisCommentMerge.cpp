#include "tagging/editor/VorbisCommentMerge.h"

#include "platform/foundation/AsciiCase.h"

namespace metaedit {

namespace {

// The Vorbis comment names of each field as readers and the rewrite spell them (upper case).
constexpr std::array<std::array<const char*, 2>, kMetaFieldCount> kCommentNames{{
    {"TITLE", nullptr},        {"ARTIST", nullptr},      {"ALBUM", nullptr},         {"COMPOSER", nullptr},
    {"PERFORMER", nullptr},    {"GENRE", nullptr},       {"DISCNUMBER", "DISC"},     {"TRACKNUMBER", "TRACK"},
    {"DATE", nullptr},         {"DESCRIPTION", "COMMENT"}, {"COPYRIGHT", nullptr},   {"ALBUMARTIST", "ALBUM_ARTIST"},
    {"ENCODEDBY", "ENCODED_BY"},
}};

} // namespace

std::size_t vorbisCommentField(std::string_view entry)
{
    const std::string name = platform::asciiUpper(std::string(entry.substr(0, entry.find('='))));
    for (std::size_t i = 0; i < kMetaFieldCount; ++i)
        for (const char* known : kCommentNames[i])
            if (known && name == known)
                return i;
    return kMetaFieldCount;
}

std::vector<std::string> mergedVorbisComments(const std::vector<std::string>& source,
                                              const std::vector<std::string>& rewritten,
                                              const std::array<bool, kMetaFieldCount>& edited)
{
    std::vector<std::string> entries;
    std::array<bool, kMetaFieldCount> placed{};
    const auto placeRewritten = [&](std::size_t field) {
        placed[field] = true;
        for (const std::string& entry : rewritten)
            if (vorbisCommentField(entry) == field)
                entries.push_back(entry);
    };
    for (const std::string& entry : source) {
        const std::size_t field = vorbisCommentField(entry);
        if (field == kMetaFieldCount || !edited[field])
            entries.push_back(entry);
        else if (!placed[field])
            placeRewritten(field);
    }
    for (std::size_t field = 0; field < kMetaFieldCount; ++field)
        if (edited[field] && !placed[field])
            placeRewritten(field);
    return entries;
}

} // namespace metaedit
