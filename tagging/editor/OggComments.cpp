#include "tagging/editor/OggComments.h"

#include "platform/foundation/FileReplace.h"
#include "platform/foundation/ReadStream.h"
#include "tagging/editor/VorbisCommentMerge.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

namespace metaedit {

namespace {

constexpr std::size_t kPageHeader = 27;
constexpr uint64_t kNoGranule = ~uint64_t(0);

uint32_t le32(const std::string& bytes, std::size_t at)
{
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16
           | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

void putLe(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xff);
}

uint32_t pageCrc(const std::string& page)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int b = 0; b < 8; ++b)
                r = r & 0x80000000u ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (std::size_t i = 0; i < page.size(); ++i) {
        const uint8_t byte = i >= 22 && i < 26 ? 0 : uint8_t(page[i]);
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xff];
    }
    return crc;
}

void setCrc(std::string& page)
{
    const uint32_t crc = pageCrc(page);
    for (int i = 0; i < 4; ++i)
        page[std::size_t(22 + i)] = char((crc >> (8 * i)) & 0xff);
}

struct Page {
    std::size_t offset = 0;
    std::size_t size = 0;
    std::size_t data = 0; // where its packet data starts
    uint32_t serial = 0;
    uint32_t sequence = 0;
};

// The file's pages, and the offset of what follows the last whole one.
struct Pages {
    std::vector<Page> pages;
    std::size_t end = 0;
};

Pages pagesOf(const std::string& bytes)
{
    Pages found;
    std::size_t at = 0;
    while (at + kPageHeader <= bytes.size() && bytes.compare(at, 4, "OggS") == 0) {
        const std::size_t segments = uint8_t(bytes[at + 26]);
        if (at + kPageHeader + segments > bytes.size())
            break;
        std::size_t size = kPageHeader + segments;
        for (std::size_t i = 0; i < segments; ++i)
            size += uint8_t(bytes[at + kPageHeader + i]);
        if (at + size > bytes.size())
            break;
        found.pages.push_back({at, size, at + kPageHeader + segments, le32(bytes, at + 14), le32(bytes, at + 18)});
        at += size;
    }
    found.end = at;
    return found;
}

// The header packets of the first stream and the pages they take.
struct Headers {
    uint32_t serial = 0;
    std::vector<std::string> packets;
    std::vector<std::size_t> pages; // indexes into Pages::pages
    std::size_t commentPrefix = 0;  // bytes before the vendor string in the comment packet
    bool flac = false;              // the comment packet is a FLAC metadata block, its header's length to be kept true
};

std::optional<Headers> headersOf(const std::string& bytes, const Pages& file, std::string& problem)
{
    if (file.pages.empty()) {
        problem = "it holds no Ogg page";
        return std::nullopt;
    }
    Headers headers;
    headers.serial = file.pages.front().serial;
    std::size_t wanted = 0;
    std::string packet;
    for (std::size_t p = 0; p < file.pages.size(); ++p) {
        const Page& page = file.pages[p];
        if (page.serial != headers.serial)
            continue;
        headers.pages.push_back(p);
        const std::size_t segments = uint8_t(bytes[page.offset + 26]);
        std::size_t data = page.data;
        for (std::size_t i = 0; i < segments; ++i) {
            if (wanted != 0 && headers.packets.size() == wanted) {
                problem = "its first audio packet shares a page with its headers";
                return std::nullopt;
            }
            const std::size_t length = uint8_t(bytes[page.offset + kPageHeader + i]);
            packet.append(bytes, data, length);
            data += length;
            if (length == 255)
                continue;
            headers.packets.push_back(std::move(packet));
            packet.clear();
            if (headers.packets.size() == 1) {
                const std::string& id = headers.packets.front();
                if (id.compare(0, 7, "\x01vorbis") == 0) {
                    wanted = 3;
                    headers.commentPrefix = 7;
                } else if (id.compare(0, 8, "OpusHead") == 0) {
                    wanted = 2;
                    headers.commentPrefix = 8;
                } else if (id.compare(0, 5, "\x7f" "FLAC") == 0 && id.size() >= 9) {
                    // The identification packet counts the metadata blocks that follow, each a packet.
                    wanted = 1 + (std::size_t(uint8_t(id[7])) << 8 | uint8_t(id[8]));
                    if (wanted == 1) {
                        problem = "its FLAC headers do not say how many they are";
                        return std::nullopt;
                    }
                    headers.commentPrefix = 4;
                    headers.flac = true;
                } else {
                    problem = "its first stream is neither Vorbis, Opus nor FLAC";
                    return std::nullopt;
                }
            }
        }
        if (wanted != 0 && headers.packets.size() == wanted) {
            const std::string& comments = headers.packets[1];
            const bool vorbis = !headers.flac && wanted == 3;
            const bool isComments = headers.flac ? !comments.empty() && (comments[0] & 0x7f) == 4
                                                 : comments.compare(0, headers.commentPrefix, vorbis ? "\x03vorbis" : "OpusTags") == 0;
            if (!isComments) {
                problem = "its second header is no comment header";
                return std::nullopt;
            }
            return headers;
        }
    }
    problem = "its headers are cut short";
    return std::nullopt;
}

// A comment packet taken apart: what comes before the entries (prefix, vendor string), the
// entries, and what follows them (the framing bit, any other data).
struct CommentPacket {
    std::string head;
    std::vector<std::string> entries;
    std::string tail;
};

std::optional<CommentPacket> commentsOf(const std::string& packet, std::size_t prefix)
{
    CommentPacket parsed;
    std::size_t at = prefix;
    if (at + 4 > packet.size())
        return std::nullopt;
    const uint64_t vendor = le32(packet, at);
    if (at + 4 + vendor + 4 > packet.size())
        return std::nullopt;
    at += 4 + std::size_t(vendor);
    parsed.head = packet.substr(0, at);
    const uint32_t count = le32(packet, at);
    at += 4;
    for (uint32_t i = 0; i < count; ++i) {
        if (at + 4 > packet.size())
            return std::nullopt;
        const uint64_t length = le32(packet, at);
        if (at + 4 + length > packet.size())
            return std::nullopt;
        parsed.entries.push_back(packet.substr(at + 4, std::size_t(length)));
        at += 4 + std::size_t(length);
    }
    parsed.tail = packet.substr(at);
    return parsed;
}

// nullopt when a FLAC block (`flac`) cannot hold it.
std::optional<std::string> commentPacket(const CommentPacket& comments, bool flac)
{
    std::string packet = comments.head;
    putLe(packet, comments.entries.size(), 4);
    for (const std::string& entry : comments.entries) {
        putLe(packet, entry.size(), 4);
        packet += entry;
    }
    packet += comments.tail;
    if (flac) {
        const std::size_t length = packet.size() - 4;
        if (length >= (std::size_t(1) << 24))
            return std::nullopt;
        for (int i = 0; i < 3; ++i)
            packet[std::size_t(1 + i)] = char((length >> (8 * (2 - i))) & 0xff);
    }
    return packet;
}

std::string page(uint8_t flags, uint64_t granule, uint32_t serial, uint32_t sequence, const std::string& lacing,
                 const std::string& data)
{
    std::string out = "OggS";
    out += '\0';
    out += char(flags);
    putLe(out, granule, 8);
    putLe(out, serial, 4);
    putLe(out, sequence, 4);
    putLe(out, 0, 4);
    out += char(lacing.size());
    out += lacing;
    out += data;
    setCrc(out);
    return out;
}

// The segments the packets take on pages: a packet of n bytes takes n / 255 + 1.
std::size_t segmentCount(const std::vector<std::string>& packets)
{
    std::size_t count = 0;
    for (const std::string& packet : packets)
        count += packet.size() / 255 + 1;
    return count;
}

// The packets as pages of the stream from `sequence` on: the first packet alone on the
// stream's first page when `first`, the others after it as few pages as hold them, or, with
// `pageCount`, their segments shared out over that many pages (where there are as many).
std::vector<std::string> pagesOfPackets(const std::vector<std::string>& packets, uint32_t serial, uint32_t sequence,
                                        bool first, std::size_t pageCount = 0)
{
    const std::size_t segments = segmentCount(packets);
    const bool spread = pageCount > 0 && !first && segments >= pageCount;
    // The segments the page being filled may take.
    const auto room = [&](std::size_t page) {
        return spread ? segments / pageCount + (page < segments % pageCount ? 1 : 0) : std::size_t(255);
    };
    std::vector<std::string> pages;
    std::string lacing;
    std::string data;
    bool continued = false;  // the page's first segment goes on with a packet of the page before
    bool packetEnds = false; // a packet ends on the page
    const auto flush = [&](bool nextContinues) {
        const uint8_t flags = uint8_t((continued ? 0x01 : 0) | (first && pages.empty() ? 0x02 : 0));
        pages.push_back(page(flags, packetEnds ? 0 : kNoGranule, serial, sequence++, lacing, data));
        lacing.clear();
        data.clear();
        continued = nextContinues;
        packetEnds = false;
    };
    for (std::size_t p = 0; p < packets.size(); ++p) {
        const std::string& packet = packets[p];
        std::size_t at = 0;
        while (true) {
            if (lacing.size() == room(pages.size()))
                flush(at != 0);
            const std::size_t length = std::min<std::size_t>(255, packet.size() - at);
            lacing += char(length);
            data.append(packet, at, length);
            at += length;
            if (length < 255) {
                packetEnds = true;
                break;
            }
        }
        if (first && p == 0)
            flush(false);
    }
    if (!lacing.empty())
        flush(false);
    return pages;
}

std::optional<std::string> readWhole(const std::string& path)
{
    platform::ReadStream in(path);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

constexpr int kFlacPictureBlock = 6;

uint32_t be32(const std::string& bytes, std::size_t at)
{
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 | uint32_t(uint8_t(bytes[at + 2])) << 8
           | uint32_t(uint8_t(bytes[at + 3]));
}

// The picture type of a FLAC metadata block packet (its 4-byte header first); -1 for another block.
int64_t pictureBlockType(const std::string& packet)
{
    if (packet.size() < 8 || (uint8_t(packet[0]) & 0x7f) != kFlacPictureBlock)
        return -1;
    return be32(packet, 4);
}

// Ogg FLAC header packets without their PICTURE blocks (with `frontOnly` those of front covers
// only): the identification packet counts the blocks left, and the last is marked last.
void dropPictureBlocks(std::vector<std::string>& packets, bool frontOnly)
{
    std::vector<std::string> kept(packets.begin(), packets.begin() + 2);
    for (std::size_t i = 2; i < packets.size(); ++i) {
        const int64_t type = pictureBlockType(packets[i]);
        if (type < 0 || (frontOnly && type != 3))
            kept.push_back(packets[i]);
    }
    if (kept.size() == packets.size())
        return;
    const std::size_t blocks = kept.size() - 1;
    kept[0][7] = char((blocks >> 8) & 0xff);
    kept[0][8] = char(blocks & 0xff);
    kept.back()[0] = char(uint8_t(kept.back()[0]) | 0x80);
    packets = std::move(kept);
}

struct StreamHeaders {
    std::string bytes;
    Pages pages;
    Headers headers;
    CommentPacket comments;
};

// The file's pages and its first stream's headers; nullopt, with the reason in `problem`, when
// they cannot be taken apart.
std::optional<StreamHeaders> readStreamHeaders(const std::string& path, std::string& problem)
{
    StreamHeaders read;
    std::optional<std::string> bytes = readWhole(path);
    if (!bytes) {
        problem = "it cannot be read";
        return std::nullopt;
    }
    read.bytes = std::move(*bytes);
    read.pages = pagesOf(read.bytes);
    std::optional<Headers> headers = headersOf(read.bytes, read.pages, problem);
    std::optional<CommentPacket> comments;
    if (headers && !(comments = commentsOf(headers->packets[1], headers->commentPrefix)))
        problem = "its comment header is cut short";
    if (!comments)
        return std::nullopt;
    read.headers = std::move(*headers);
    read.comments = std::move(*comments);
    return read;
}

// Every page of `written` but its first stream's header pages is the page of `from` in the same
// place among the others, byte for byte; the first stream's may differ in their sequence number
// alone (and so their checksum), by one shift for all, and their checksums hold. The bytes around
// the pages are the same too.
bool sameOtherPages(const StreamHeaders& from, const StreamHeaders& written)
{
    const auto others = [](const StreamHeaders& file) {
        std::vector<Page> pages;
        for (std::size_t p = 0; p < file.pages.pages.size(); ++p)
            if (std::find(file.headers.pages.begin(), file.headers.pages.end(), p) == file.headers.pages.end())
                pages.push_back(file.pages.pages[p]);
        return pages;
    };
    const std::vector<Page> before = others(from), after = others(written);
    const Page& firstBefore = from.pages.pages[from.headers.pages.front()];
    const Page& firstAfter = written.pages.pages[written.headers.pages.front()];
    if (before.size() != after.size() || firstBefore.offset != firstAfter.offset
        || from.bytes.compare(0, firstBefore.offset, written.bytes, 0, firstAfter.offset) != 0
        || from.bytes.compare(from.pages.end, std::string::npos, written.bytes, written.pages.end, std::string::npos) != 0)
        return false;
    const int64_t shift = int64_t(written.headers.pages.size()) - int64_t(from.headers.pages.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        std::string old = from.bytes.substr(before[i].offset, before[i].size);
        const std::string now = written.bytes.substr(after[i].offset, after[i].size);
        if (before[i].serial == from.headers.serial && shift != 0) {
            if (int64_t(after[i].sequence) != int64_t(before[i].sequence) + shift || le32(now, 22) != pageCrc(now))
                return false;
            old.replace(18, 8, now.substr(18, 8));
        }
        if (old != now)
            return false;
    }
    return true;
}

// The file with the headers' pages in place of its own ones of that stream: as many pages as
// before where they fit in them, so that the later pages stay byte for byte; else more, the
// stream's later pages renumbered.
std::string withHeaders(const StreamHeaders& file, const std::vector<std::string>& packets)
{
    const std::vector<std::size_t>& old = file.headers.pages;
    const Page& firstPage = file.pages.pages[old.front()];
    const uint32_t serial = file.headers.serial;
    const std::vector<std::string> identity = pagesOfPackets({packets.front()}, serial, firstPage.sequence, true);
    const std::vector<std::string> rest(packets.begin() + 1, packets.end());
    std::vector<std::string> others = pagesOfPackets(rest, serial, firstPage.sequence + 1, false);
    if (identity.size() + others.size() < old.size())
        others = pagesOfPackets(rest, serial, firstPage.sequence + 1, false, old.size() - identity.size());
    const int64_t shift = int64_t(identity.size() + others.size()) - int64_t(old.size());
    std::string out;
    out.reserve(file.bytes.size() + 4096);
    out.append(file.bytes, 0, firstPage.offset);
    std::size_t nextOld = 0;
    for (std::size_t p = old.front(); p < file.pages.pages.size(); ++p) {
        const Page& pg = file.pages.pages[p];
        if (nextOld < old.size() && p == old[nextOld]) {
            // The identification page stands where it stood, the other headers where the second did.
            if (nextOld == 0)
                for (const std::string& made : identity)
                    out += made;
            if (nextOld == 1 || (nextOld == 0 && old.size() == 1))
                for (const std::string& made : others)
                    out += made;
            ++nextOld;
            continue;
        }
        std::string bytes = file.bytes.substr(pg.offset, pg.size);
        if (pg.serial == serial && shift != 0) {
            const uint32_t sequence = uint32_t(int64_t(pg.sequence) + shift);
            for (int i = 0; i < 4; ++i)
                bytes[std::size_t(18 + i)] = char((sequence >> (8 * i)) & 0xff);
            setCrc(bytes);
        }
        out += bytes;
    }
    out.append(file.bytes, file.pages.end, std::string::npos);
    return out;
}

} // namespace

std::optional<std::string> oggFlacPicture(const std::string& path)
{
    // The headers come first: a part of the file that holds them will do.
    platform::ReadStream in(path);
    std::string bytes;
    for (std::size_t wanted = std::size_t(1) << 18; in; wanted *= 4) {
        const std::size_t had = bytes.size();
        bytes.resize(wanted);
        in.read(bytes.data() + had, std::streamsize(wanted - had));
        bytes.resize(had + std::size_t(in.gcount()));
        std::string problem;
        const std::optional<Headers> headers = headersOf(bytes, pagesOf(bytes), problem);
        if (!headers && problem == "its headers are cut short" && in)
            continue;
        if (!headers || !headers->flac)
            return std::nullopt;
        for (std::size_t i = 2; i < headers->packets.size(); ++i) {
            const std::string& block = headers->packets[i];
            if (pictureBlockType(block) < 0)
                continue;
            // Type, MIME type, description, four sizes, the data's length and the data.
            std::size_t at = 8;
            for (int text = 0; text < 2; ++text) {
                if (block.size() - at < 4 || block.size() - at - 4 < be32(block, at))
                    return std::nullopt;
                at += 4 + be32(block, at);
            }
            at += 16;
            if (block.size() < at + 4 || block.size() - at - 4 < be32(block, at))
                return std::nullopt;
            return block.substr(at + 4, be32(block, at));
        }
        return std::nullopt;
    }
    return std::nullopt;
}

bool oggCommentsEditable(const std::string& path)
{
    platform::ReadStream in(path);
    std::string head(kPageHeader + 255 + 9, '\0');
    in.read(head.data(), std::streamsize(head.size()));
    head.resize(std::size_t(in.gcount()));
    if (head.size() < kPageHeader || head.compare(0, 4, "OggS") != 0)
        return false;
    const std::size_t data = kPageHeader + uint8_t(head[26]);
    const std::string_view id = std::string_view(head).substr(std::min(data, head.size()));
    return id.starts_with("\x01vorbis") || id.starts_with("OpusHead") || id.starts_with("\x7f" "FLAC");
}

bool writeOggComments(const std::string& source, const std::array<bool, kMetaFieldCount>& edited, const MetaValues& values,
                      const std::optional<std::optional<std::string>>& pictures, platform::FileReplacement& output,
                      std::string& problem)
{
    const std::optional<StreamHeaders> from = readStreamHeaders(source, problem);
    if (!from)
        return false;
    CommentPacket kept = from->comments;
    kept.entries = mergedVorbisComments(from->comments.entries, vorbisValueEntries(values, edited), edited);
    if (pictures)
        kept.entries = withPictureEntry(kept.entries, *pictures);
    std::vector<std::string> packets = from->headers.packets;
    const std::optional<std::string> comments = commentPacket(kept, from->headers.flac);
    if (!comments) {
        problem = "its comments do not fit into a FLAC metadata block";
        return false;
    }
    packets[1] = *comments;
    // Ogg FLAC may hold pictures as PICTURE blocks too: all go with a removal, the front cover's
    // with a new cover.
    if (pictures && from->headers.flac)
        dropPictureBlocks(packets, pictures->has_value());
    if (!output.write(withHeaders(*from, packets))) {
        problem = output.error();
        return false;
    }
    // Read back: the written stream holds exactly these headers, and every other page is the
    // source's.
    std::string unread;
    const std::optional<StreamHeaders> written = readStreamHeaders(output.temporaryPath(), unread);
    if (!written || written->headers.packets != packets) {
        problem = "the comments written do not read back as written";
        return false;
    }
    if (!sameOtherPages(*from, *written)) {
        problem = "the audio pages written are not the file's";
        return false;
    }
    return true;
}

} // namespace metaedit
