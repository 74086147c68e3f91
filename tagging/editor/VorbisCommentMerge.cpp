#include "tagging/editor/VorbisCommentMerge.h"

#include "platform/foundation/AsciiCase.h"

#include <algorithm>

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
    // An edited field's entries take the name as the file spells it in its first entry of the
    // field (the rewrite spells names its own way), else the usual upper-case name.
    std::array<std::string, kMetaFieldCount> names;
    for (std::size_t field = 0; field < kMetaFieldCount; ++field)
        names[field] = kCommentNames[field][0];
    std::array<bool, kMetaFieldCount> named{};
    for (const std::string& entry : source) {
        const std::size_t field = vorbisCommentField(entry);
        if (field != kMetaFieldCount && !named[field] && entry.find('=') != std::string::npos) {
            named[field] = true;
            names[field] = entry.substr(0, entry.find('='));
        }
    }
    std::vector<std::string> entries;
    std::array<bool, kMetaFieldCount> placed{};
    const auto placeRewritten = [&](std::size_t field) {
        placed[field] = true;
        for (const std::string& entry : rewritten)
            if (vorbisCommentField(entry) == field)
                entries.push_back(names[field] + entry.substr(std::min(entry.find('='), entry.size())));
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
