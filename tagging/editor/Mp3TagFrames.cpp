#include "tagging/editor/Mp3TagFrames.h"

#include "platform/foundation/Log.h"
#include "tagging/editor/MetaFileReplace.h"

#include <cstring>
#include <fstream>
#include <vector>

namespace metaedit {

namespace {

// The frames of each field, in the order of MetaField, then the encoder name.
constexpr std::size_t kEncoderGroup = kMetaFieldCount;
constexpr std::array<std::array<const char*, 4>, kMetaFieldCount + 1> kGroupFrames{{
    {"TIT2"}, {"TPE1"}, {"TALB"}, {"TCOM"}, {"TPE3"}, {"TCON"}, {"TPOS"}, {"TRCK"},
    {"TDRC", "TYER", "TDAT", "TIME"}, {"COMM"}, {"TCOP"}, {"TPE2"}, {"TENC"}, {"TSSE"},
}};

int groupOf(std::string_view id)
{
    for (std::size_t g = 0; g < kGroupFrames.size(); ++g)
        for (const char* frame : kGroupFrames[g])
            if (frame && id == frame)
                return int(g);
    return -1;
}

uint32_t synchsafe(const unsigned char* p)
{
    return uint32_t(p[0] & 0x7f) << 21 | uint32_t(p[1] & 0x7f) << 14 | uint32_t(p[2] & 0x7f) << 7 | (p[3] & 0x7f);
}

uint32_t bigEndian(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

struct Frame {
    std::string id;
    std::string bytes; // header and content
};

struct LeadingTag {
    int major = 0;
    uint64_t size = 0;          // bytes the tag takes at the start of the file
    bool framesRead = false;    // frames holds the tag's frames (version 3 or 4, readable)
    std::vector<Frame> frames;
};

// Undoes the unsynchronisation of a whole version 3 tag (0xFF 0x00 stands for 0xFF).
std::string resynchronised(const std::string& body)
{
    std::string out;
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        out += body[i];
        if (uint8_t(body[i]) == 0xff && i + 1 < body.size() && body[i + 1] == '\0')
            ++i;
    }
    return out;
}

// The file's leading tag; nullopt when the file cannot be read or the tag is cut short.
std::optional<LeadingTag> readLeadingTag(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    unsigned char header[10] = {};
    LeadingTag tag;
    if (!in.read(reinterpret_cast<char*>(header), 10) || std::memcmp(header, "ID3", 3) != 0)
        return tag;
    tag.major = header[3];
    const uint8_t flags = header[5];
    const uint32_t bodySize = synchsafe(header + 6);
    tag.size = 10 + uint64_t(bodySize) + (tag.major == 4 && (flags & 0x10) ? 10 : 0);
    std::string body(bodySize, '\0');
    if (!in.read(body.data(), std::streamsize(body.size())))
        return std::nullopt;
    // A version 4 tag unsynchronised as a whole has its frames so marked one by one: left as it is.
    if ((tag.major != 3 && tag.major != 4) || (tag.major == 4 && (flags & 0x80)))
        return tag;
    if (flags & 0x80)
        body = resynchronised(body);
    std::size_t at = 0;
    if (flags & 0x40) {
        if (body.size() < 4)
            return tag;
        const auto* p = reinterpret_cast<const unsigned char*>(body.data());
        at = tag.major == 4 ? synchsafe(p) : bigEndian(p) + 4;
    }
    while (at + 10 <= body.size() && body[at] != '\0') {
        const auto* p = reinterpret_cast<const unsigned char*>(body.data() + at);
        const uint64_t size = 10 + uint64_t(tag.major == 4 ? synchsafe(p + 4) : bigEndian(p + 4));
        if (at + size > body.size())
            return tag;
        tag.frames.push_back({body.substr(at, 4), body.substr(at, std::size_t(size))});
        at += std::size_t(size);
    }
    tag.framesRead = true;
    return tag;
}

std::string synchsafeBytes(uint32_t value)
{
    return {char((value >> 21) & 0x7f), char((value >> 14) & 0x7f), char((value >> 7) & 0x7f), char(value & 0x7f)};
}

// Puts `frames` as the file's leading tag of version `major` in place of the `oldSize` bytes of
// its present one: within them when they fit (the rest padding), else with room to spare.
bool replaceLeadingTag(const std::string& path, int major, const std::string& frames, uint64_t oldSize)
{
    constexpr uint64_t kPadding = 1024;
    const uint64_t needed = 10 + frames.size();
    const uint64_t newSize = needed <= oldSize ? oldSize : needed + kPadding;
    if (newSize - 10 > 0x0fffffff)
        return false;
    std::string tag = std::string("ID3") + char(major) + std::string(2, '\0') + synchsafeBytes(uint32_t(newSize - 10)) + frames;
    tag.resize(std::size_t(newSize), '\0');
    return replaceFileRange(path, 0, oldSize, tag);
}

} // namespace

int leadingId3Version(const std::string& path)
{
    const std::optional<LeadingTag> tag = readLeadingTag(path);
    return tag ? tag->major : 0;
}

std::optional<std::string> leadingId3Tag(const std::string& path)
{
    const std::optional<LeadingTag> tag = readLeadingTag(path);
    if (!tag)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string bytes(std::size_t(tag->size), '\0');
    if (!in.read(bytes.data(), std::streamsize(bytes.size())))
        return std::nullopt;
    return bytes;
}

bool keepUneditedId3Frames(const std::string& source, const std::string& output,
                           const std::array<bool, kMetaFieldCount>& edited)
{
    const std::optional<LeadingTag> from = readLeadingTag(source);
    const std::optional<LeadingTag> into = readLeadingTag(output);
    if (!from || !into || !into->framesRead) {
        platform::log("Could not read the ID3 tags of '" + source + "' and its rewrite '" + output + "'.");
        return false;
    }
    // Which groups take the source's frames (none when they do not fit the output's tag): the
    // encoder name always, and the unedited fields.
    const bool splice = from->framesRead && from->major == into->major;
    std::array<bool, kGroupFrames.size()> fromSource{};
    fromSource[kEncoderGroup] = true;
    for (std::size_t f = 0; f < kMetaFieldCount; ++f)
        fromSource[f] = splice && !edited[f];
    const auto sourceFrames = [&](std::size_t group) {
        std::string bytes;
        if (splice)
            for (const Frame& frame : from->frames)
                if (groupOf(frame.id) == int(group))
                    bytes += frame.bytes;
        return bytes;
    };
    std::string frames;
    std::array<bool, kGroupFrames.size()> placed{};
    for (const Frame& frame : into->frames) {
        const int group = groupOf(frame.id);
        if (group < 0 || !fromSource[std::size_t(group)]) {
            frames += frame.bytes;
        } else if (!placed[std::size_t(group)]) {
            frames += sourceFrames(std::size_t(group));
            placed[std::size_t(group)] = true;
        }
    }
    for (std::size_t group = 0; group < kGroupFrames.size(); ++group)
        if (fromSource[group] && !placed[group])
            frames += sourceFrames(group);
    if (!replaceLeadingTag(output, into->major, frames, into->size)) {
        platform::log("Could not write the ID3 tag of '" + output + "'.");
        return false;
    }
    return true;
}

} // namespace metaedit
