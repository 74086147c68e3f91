/*
 * Reads ID3v2 tags, one or several back to back and of mixed versions, into one flat list of raw
 * frames, and builds tags and frames back from such lists. readId3FrameList walks consecutive tag
 * headers; readOneTag reads each body, undoes whole-tag unsynchronisation before version 2.4,
 * skips an extended header and splits the frames with framesOf. id3TagBytes regroups runs of
 * same-version frames into tags again. The two group tables, read through idAt and placeOf, tie
 * frame ids of each version to the editor's fields, and the converters move frames between version
 * 2.2 and 2.3/2.4 ids and headers.
 */
#include "tagging/editor/Id3FrameList.h"

#include "core/DsdId3.h"
#include "core/Id3Frames.h"
#include "platform/foundation/ReadStream.h"

#include <array>
#include <cstring>
#include <istream>

namespace metaedit {

namespace {

// Version 2.2 ids stand at the same places as their 2.3 and 2.4 counterparts; the Publisher
// group holds TENC for MP3 files and TPUB for DSD files.
using GroupTable = std::array<std::array<const char*, 4>, kId3GroupCount>;
// Each group lists up to four ids and unlisted places are null; the Year group holds the 2.4 date
// first, then the 2.3 year, date and time frames.
constexpr GroupTable kGroupFrames{{
    {"TIT2"}, {"TPE1"}, {"TALB"}, {"TCOM"}, {"TPE3"}, {"TCON"}, {"TPOS"}, {"TRCK"},
    {"TDRC", "TYER", "TDAT", "TIME"}, {"COMM"}, {"TCOP"}, {"TPE2"}, {"TENC"}, {"TSSE"}, {"APIC"},
}};
// Place 0 of the Year group is null because version 2.2 has no counterpart of TDRC.
constexpr GroupTable kVersion2GroupFrames{{
    {"TT2"}, {"TP1"}, {"TAL"}, {"TCM"}, {"TP3"}, {"TCO"}, {"TPA"}, {"TRK"},
    {nullptr, "TYE", "TDA", "TIM"}, {"COM"}, {"TCR"}, {"TP2"}, {"TEN"}, {"TSS"}, {"PIC"},
}};
constexpr std::size_t kPublisherGroup = std::size_t(MetaField::Publisher);

// A group of -1 means the id belongs to no group.
struct FramePlace {
    int group = -1;
    std::size_t place = 0; // within the group's ids
};

const char* idAt(std::size_t group, std::size_t place, bool version2, Id3Publisher publisher)
{
    // In Publisher mode that group holds only TPUB (TPB in 2.2) at place 0, so TENC never matches
    // it.
    if (group == kPublisherGroup && publisher == Id3Publisher::Publisher)
        return place != 0 ? nullptr : version2 ? "TPB" : "TPUB";
    return (version2 ? kVersion2GroupFrames : kGroupFrames)[group][place];
}

FramePlace placeOf(std::string_view id, Id3Publisher publisher)
{
    // A three-character id is sought among the version 2.2 ids, any other among the 2.3/2.4 ids,
    // and the first match in group order wins: TYER gives the Year group at place 1.
    id = id3UnpaddedId(id);
    const bool version2 = id.size() == 3;
    for (std::size_t g = 0; g < kId3GroupCount; ++g)
        for (std::size_t p = 0; p < 4; ++p)
            if (const char* known = idAt(g, p, version2, publisher); known && id == known)
                return {int(g), p};
    return {};
}

uint32_t synchsafe(const unsigned char* p)
{
    // Seven bits from each byte, the high bit ignored: bytes 00 00 02 01 give 2 << 7 | 1 = 257.
    return uint32_t(p[0] & 0x7f) << 21 | uint32_t(p[1] & 0x7f) << 14 | uint32_t(p[2] & 0x7f) << 7 | (p[3] & 0x7f);
}

uint32_t bigEndian(const unsigned char* p, std::size_t bytes)
{
    uint32_t value = 0;
    // The first byte is the most significant: 00 01 00 gives 256.
    for (std::size_t i = 0; i < bytes; ++i)
        value = value << 8 | p[i];
    return value;
}

std::string bigEndianBytes(uint32_t value, std::size_t bytes)
{
    std::string out(bytes, '\0');
    // The lowest byte goes last: 257 in four bytes is 00 00 01 01.
    for (std::size_t i = 0; i < bytes; ++i)
        out[bytes - 1 - i] = char((value >> (8 * i)) & 0xff);
    return out;
}

std::string synchsafeBytes(uint32_t value)
{
    // Only the low 28 bits are kept; 257 becomes 00 00 02 01, which synchsafe reads back as 257.
    return {char((value >> 21) & 0x7f), char((value >> 14) & 0x7f), char((value >> 7) & 0x7f), char(value & 0x7f)};
}

// Undoes the unsynchronisation of a whole tag (0xFF 0x00 stands for 0xFF).
std::string resynchronised(const std::string& body)
{
    std::string out;
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        out += body[i];
        // Only the zero right after an 0xFF is dropped: FF 00 00 becomes FF 00, and a final FF
        // stays.
        if (uint8_t(body[i]) == 0xff && i + 1 < body.size() && body[i + 1] == '\0')
            ++i;
    }
    return out;
}

// The frames of a tag body from `at`, with sizes read as synchsafe or plain numbers, up to the
// padding (zero bytes to the body's end) or the end. nullopt, with the reason in `problem`, when
// a frame reaches past the body or bytes there are neither a frame nor padding.
std::optional<std::vector<Id3RawFrame>> framesOf(const std::string& body, std::size_t at, int major, bool synchsafeSizes,
                                                 std::string& problem)
{
    const std::size_t idSize = major == 2 ? 3 : 4;
    const std::size_t headerSize = major == 2 ? 6 : 10;
    std::vector<Id3RawFrame> frames;
    // Once every byte left is zero the rest is padding and the loop ends.
    while (at < body.size() && body.find_first_not_of('\0', at) != std::string::npos) {
        if (at + headerSize > body.size() || !id3IsFrameId(std::string_view(body).substr(at, idSize))) {
            problem = "its ID3 tag holds bytes that are no frame at byte " + std::to_string(at) + " of the tag";
            return std::nullopt;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(body.data() + at);
        // The stored size counts the content only, so the header is added: a 2.3 frame with size
        // bytes 00 00 00 05 takes 15 bytes. It is held in 64 bits so the bound check below cannot
        // wrap.
        const uint64_t size = headerSize + uint64_t(major == 2 ? bigEndian(p + 3, 3)
                                                    : synchsafeSizes ? synchsafe(p + 4)
                                                                     : bigEndian(p + 4, 4));
        if (at + size > body.size()) {
            problem = "a frame of its ID3 tag reaches past the tag";
            return std::nullopt;
        }
        frames.push_back({body.substr(at, idSize), body.substr(at, std::size_t(size)), major});
        at += std::size_t(size);
    }
    return frames;
}

// Reads the tag whose header is `header` (its body follows in `in`) into `list`, after the frames
// of the tags before it. False, with the reason in `list.problem`, when its frames cannot be
// taken apart.
bool readOneTag(std::istream& in, const unsigned char* header, Id3FrameList& list)
{
    // A tag header is "ID3", the major version at byte 3, the flags at byte 5 and the synchsafe
    // body size in bytes 6 to 9.
    const int major = header[3];
    const uint8_t flags = header[5];
    std::string body(synchsafe(header + 6), '\0');
    if (!in.read(body.data(), std::streamsize(body.size()))) {
        list.problem = "its ID3 tag is cut short";
        return false;
    }
    // Counted before the version check, so the size also covers a refused tag; a version 2.4
    // footer adds ten bytes.
    list.size += 10 + body.size() + (major == 4 && (flags & 0x10) ? 10 : 0);
    // In version 2.2 flag 0x40 marks compression, which is not handled.
    if (major < 2 || major > 4 || (major == 2 && (flags & 0x40))) {
        list.problem = "its ID3 tag is of a version or kind that cannot be written back";
        return false;
    }
    // Later tags of another version leave this as the first tag's version.
    if (list.major == 0)
        list.major = major;
    // Version 2.4 marks each frame unsynchronised on its own: those stay as they are.
    if ((flags & 0x80) && major != 4)
        body = resynchronised(body);
    std::size_t at = 0;
    if (major != 2 && (flags & 0x40)) {
        if (body.size() < 4) {
            list.problem = "its ID3 tag's extended header is cut short";
            return false;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(body.data());
        // A 2.4 extended header's synchsafe size counts its own four size bytes; the 2.3 size does
        // not, hence the added four.
        at = major == 4 ? synchsafe(p) : bigEndian(p, 4) + 4;
    }
    // A 2.4 tag is tried with synchsafe frame sizes, then once more with plain sizes; problem
    // keeps the reason of the last attempt.
    std::optional<std::vector<Id3RawFrame>> frames = framesOf(body, at, major, major == 4, list.problem);
    if (!frames && major == 4)
        frames = framesOf(body, at, major, false, list.problem);
    if (!frames)
        return false;
    // A version 2.4 tag unsynchronised as a whole has it on every frame: each frame says so
    // itself, for it is carried into tags that do not.
    if (major == 4 && (flags & 0x80))
        for (Id3RawFrame& frame : *frames)
            frame.bytes[9] = char(uint8_t(frame.bytes[9]) | 0x02);
    list.frames.insert(list.frames.end(), frames->begin(), frames->end());
    return true;
}

} // namespace

std::optional<Id3FrameList> readId3FrameList(const std::string& path, uint64_t offset)
{
    platform::ReadStream in(path);
    if (!in)
        return std::nullopt;
    return readId3FrameList(in, offset);
}

std::optional<Id3FrameList> readId3FrameList(std::istream& in, uint64_t offset)
{
    if (!in.seekg(std::streamoff(offset)))
        return std::nullopt;
    Id3FrameList list;
    unsigned char header[10] = {};
    while (in.read(reinterpret_cast<char*>(header), 10) && std::memcmp(header, "ID3", 3) == 0) {
        // Reset for each tag, so a tag that fails leaves it false while the frames of earlier tags
        // stay in the list.
        list.framesRead = false;
        if (!readOneTag(in, header, list))
            return list;
        list.framesRead = true;
        // Seeking by the summed size also skips a 2.4 footer.
        in.seekg(std::streamoff(offset + list.size));
    }
    // A read that merely reaches the end ends the loop normally; only a hard stream error gives
    // nullopt.
    if (in.bad())
        return std::nullopt;
    // With no tag at all the list is complete and empty.
    if (list.major == 0)
        list.framesRead = true;
    return list;
}

std::optional<std::string> id3TagBytes(int major, const std::vector<Id3RawFrame>& frames, uint64_t minimumSize)
{
    // Each run's version and body.
    std::vector<std::pair<int, std::string>> tags;
    for (const Id3RawFrame& frame : frames) {
        // A new tag starts at each change of version: frames of 2.3, 2.3, 2.4, 2.3 give three
        // tags.
        if (tags.empty() || tags.back().first != frame.major)
            tags.emplace_back(frame.major, std::string());
        tags.back().second += frame.bytes;
    }
    if (tags.empty())
        tags.emplace_back(major, std::string());
    uint64_t size = 0;
    for (const auto& tag : tags)
        size += 10 + tag.second.size();
    // Zeros are added to the last tag: a single tag with a 90-byte body is 100 bytes, and a
    // minimumSize of 1024 adds 924 zeros.
    if (size < minimumSize)
        tags.back().second.resize(tags.back().second.size() + std::size_t(minimumSize - size), '\0');
    std::string bytes;
    for (const auto& [version, body] : tags) {
        // A synchsafe size holds at most 28 bits.
        if (body.size() > 0x0fffffff)
            return std::nullopt;
        bytes += std::string("ID3") + char(version) + std::string(2, '\0') + synchsafeBytes(uint32_t(body.size())) + body;
    }
    return bytes;
}

Id3RawFrame id3Frame(int major, std::string_view id, const std::string& content)
{
    const auto size = uint32_t(content.size());
    // The size is synchsafe in 2.4 and a plain 4-byte number in 2.3, followed by two zero flag
    // bytes.
    return {std::string(id), std::string(id) + (major == 4 ? synchsafeBytes(size) : bigEndianBytes(size, 4))
                                 + std::string(2, '\0') + content, major};
}

int id3FrameGroup(const Id3RawFrame& frame, Id3Publisher publisher)
{
    const int group = placeOf(frame.id, publisher).group;
    // Only a readable comment that id3IsPlainComment rejects is put in no group.
    if (group == int(MetaField::Comment)) {
        // One whose content cannot be read is taken for the comment, as its id says.
        const std::optional<std::string> content = id3FrameContent(frame);
        if (content && !id3IsPlainComment(*content))
            return -1;
    }
    return group;
}

std::optional<std::string> id3FrameContent(const Id3RawFrame& frame)
{
    const std::size_t headerSize = frame.major == 2 ? 6 : 10;
    if (frame.bytes.size() < headerSize)
        return std::nullopt;
    const uint8_t flags = frame.major == 2 ? 0 : uint8_t(frame.bytes[9]);
    // Compressed or encrypted frames (2.3 bits 0xc0, 2.4 bits 0x0c) give no content; version 2.2
    // frames carry no flags.
    if (frame.major == 3 ? (flags & 0xc0) != 0 : (flags & 0x0c) != 0)
        return std::nullopt;
    std::size_t skip = 0;
    // Grouping adds one byte after the header in both versions; a 2.4 data length indicator adds
    // four.
    if (frame.major == 3)
        skip = (flags & 0x20) ? 1 : 0;
    else if (frame.major == 4)
        skip = ((flags & 0x40) ? 1 : 0) + ((flags & 0x01) ? 4 : 0);
    if (headerSize + skip > frame.bytes.size())
        return std::nullopt;
    std::string content = frame.bytes.substr(headerSize + skip);
    // A 2.4 frame marked unsynchronised, also one marked so by readOneTag for its whole tag, is
    // restored here.
    return frame.major == 4 && (flags & 0x02) ? resynchronised(content) : content;
}

std::string id3FieldFrameId(std::size_t field, int major, Id3Publisher publisher)
{
    // The date is TDRC in version 2.4, TYER before.
    const std::size_t place = field == std::size_t(MetaField::Year) && major != 4 ? 1 : 0;
    // Year gives TDRC in 2.4, TYER in 2.3 and TYE in 2.2.
    return idAt(field, place, major == 2, publisher);
}

std::optional<Id3RawFrame> id3Version2Frame(const Id3RawFrame& frame, Id3Publisher publisher)
{
    const FramePlace place = placeOf(frame.id, publisher);
    // Unknown ids and frames with any flag set are not converted.
    if (place.group < 0 || frame.bytes.size() < 10 || frame.bytes[8] != 0 || frame.bytes[9] != 0)
        return std::nullopt;
    // Year's 2.4 place (TDRC) has no 2.2 id, so such a frame gives nullopt.
    const char* id = idAt(std::size_t(place.group), place.place, true, publisher);
    std::string content = frame.bytes.substr(10);
    if (!id || content.empty() || uint8_t(content[0]) > 1)
        return std::nullopt;
    if (place.group == int(kId3PictureGroup)) {
        const auto mimeEnd = content.find('\0', 1);
        if (mimeEnd == std::string::npos)
            return std::nullopt;
        const std::string mime = content.substr(1, mimeEnd - 1);
        // The MIME type gives way to three letters: "image/png" becomes "PNG", any other type
        // "JPG".
        content = content.substr(0, 1) + (mime == "image/png" ? "PNG" : "JPG") + content.substr(mimeEnd + 1);
    }
    if (content.size() > 0xffffff)
        return std::nullopt;
    // The version 2.2 header is the id and a 3-byte size, six bytes in all.
    return Id3RawFrame{id, id + bigEndianBytes(uint32_t(content.size()), 3) + content, 2};
}

std::optional<Id3RawFrame> id3FrameInVersion(int major, const Id3RawFrame& frame, Id3Publisher publisher)
{
    if (major == 2)
        return id3Version2Frame(frame, publisher);
    // The content is rewrapped under the target version's size encoding; the frame's flags are not
    // carried over.
    return id3Frame(major, frame.id, frame.bytes.substr(10));
}

std::optional<Id3RawFrame> id3TextFrame(std::size_t field, int major, const std::string& value, Id3Publisher publisher)
{
    // The frame is first built as version 2.3 (with the 2.4 id when major is 4) and then
    // converted: for Year, TYER becomes TYE in a 2.2 tag.
    const std::string id = id3FieldFrameId(field, major == 2 ? 3 : major, publisher);
    std::string bytes(dsd_id3_text_frame_length(id.c_str(), value.c_str()), '\0');
    dsd_id3_text_frame(reinterpret_cast<unsigned char*>(bytes.data()), id.c_str(), value.c_str());
    return id3FrameInVersion(major, {id, bytes, 3}, publisher);
}

std::optional<Id3RawFrame> id3Version3Frame(const Id3RawFrame& frame)
{
    // The frames of version 2.2 and their 2.3 ids; TCP and the sort frames as taggers wrote them.
    static constexpr std::pair<const char*, const char*> kIds[] = {
        {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"}, {"EQU", "EQUA"},
        {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"LNK", "LINK"}, {"MCI", "MCDI"}, {"MLL", "MLLT"}, {"PIC", "APIC"},
        {"POP", "POPM"}, {"REV", "RVRB"}, {"RVA", "RVAD"}, {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"},
        {"TBP", "TBPM"}, {"TCM", "TCOM"}, {"TCO", "TCON"}, {"TCP", "TCMP"}, {"TCR", "TCOP"}, {"TDA", "TDAT"},
        {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"}, {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"},
        {"TLE", "TLEN"}, {"TMT", "TMED"}, {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"},
        {"TOT", "TOAL"}, {"TP1", "TPE1"}, {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"},
        {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", "TRDA"}, {"TRK", "TRCK"}, {"TS2", "TSO2"}, {"TSA", "TSOA"},
        {"TSC", "TSOC"}, {"TSI", "TSIZ"}, {"TSP", "TSOP"}, {"TSS", "TSSE"}, {"TST", "TSOT"}, {"TT1", "TIT1"},
        {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"},
        {"ULT", "USLT"}, {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"},
        {"WPB", "WPUB"}, {"WXX", "WXXX"},
    };
    const char* id = nullptr;
    for (const auto& [v22, v23] : kIds)
        if (frame.id == v22)
            id = v23;
    // Ids outside the table and frames shorter than their six-byte header give nullopt.
    if (!id || frame.bytes.size() < 6)
        return std::nullopt;
    std::string content = frame.bytes.substr(6);
    // A PIC frame starts with the encoding byte and a three-letter format; the format is
    // lower-cased and "jpg" becomes "jpeg", so "JPG" turns into "image/jpeg" with a closing zero
    // byte, and the rest follows unchanged.
    if (frame.id == "PIC") {
        if (content.size() < 4)
            return std::nullopt;
        std::string format = content.substr(1, 3);
        for (char& c : format)
            c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        content = content.substr(0, 1) + "image/" + (format == "jpg" ? std::string("jpeg") : format) + std::string(1, '\0')
                  + content.substr(4);
    }
    // The 2.3 frame is written with zero flags.
    return id3Frame(3, id, content);
}

} // namespace metaedit
