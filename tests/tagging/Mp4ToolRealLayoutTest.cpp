// Layouts that phones, streaming packagers and other taggers write, built byte by byte around
// the audio of a file the muxer wrote: each gets the cover where its items are, with the same
// packets and samples as before and everything else of the file carried.
#include "tagging/mp4_tool/Artwork.h"
#include "tagging/mp4_tool/FileScan.h"
#include "tagging/mp4_tool/FileWriter.h"
#include "tagging/mp4_tool/HVMetaMpegAudio.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/Mp4Fixtures.h"
#include "tests/support/Mp4MediaReferences.h"
#include "tests/support/TagFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/tagging/Mp4ToolRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <functional>

namespace fs = std::filesystem;
using namespace vorn::test;

namespace {

// A file of the muxer with a title, its movie atom last.
std::string muxed(const std::string& path, mp4::M4aOptions o = {})
{
    o.title = "Layout";
    mp4::writeM4a(path, o);
    return readFile(path);
}

// The QuickTime form of 'meta' a phone writes: no version and flags, an 'mdta' handler, the
// keys, and items numbered by key.
std::string quickTimeMeta()
{
    const std::string hdlr = mp4::fullBox("hdlr", 0, mp4::be32(0) + "mdta" + std::string(12, '\0') + std::string(1, '\0'));
    const std::string keys = mp4::fullBox("keys", 0, mp4::be32(1) + mp4::box("mdta", "com.android.version"));
    const std::string item = mp4::box(mp4::be32(1), mp4::fullBox("data", 1, mp4::be32(0) + "13"));
    return mp4::box("meta", hdlr + keys + mp4::box("ilst", item));
}

const std::string kId3v1 = "TAG" + std::string("Song") + std::string(121, ' ');
// What a tagger that takes every file for an MP3 appends: an APEv2 tag, then ID3v1.
const std::string kApeAndId3v1 = apeTag({{"Title", "Song"}, {"Artist", "Band"}}) + kId3v1;
// Free space a tagger leaves among the items (padding, which the write makes anew).
const std::string kFreeItem = mp4::box("free", std::string(16, '\0'));
// An item whose type is four zero bytes, as an encoder writes it.
const std::string kZeroTypeItem = mp4::box(std::string(4, '\0'), mp4::fullBox("data", 1, mp4::be32(0) + "x"));

struct LayoutCase {
    const char* name;
    // Writes the source at the path; the bytes the output must carry unchanged (none: no check).
    std::function<std::string(const std::string&)> make;
    const char* coverPath; // where the cover item must be
    // What else the output must show (its bytes; only the start of a file too large to hold).
    std::function<void(const std::string&)> check = [](const std::string&) {};
    bool wholeFileChecks = true; // false for a file too large to hold in memory
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// The movie atom of a muxed file gets `edit`; its offsets stay right because moov is last.
std::function<std::string(const std::string&)> edited(std::function<std::string(const std::string&)> edit,
    std::function<std::string(const std::string&)> carried)
{
    return [edit, carried](const std::string& path) {
        const std::string bytes = edit(muxed(path));
        writeFile(path, bytes);
        return carried(bytes);
    };
}

std::string nothing(const std::string&) { return {}; }

std::string withBrand(const std::string& file, const char* brand) { return std::string(file).replace(8, 4, brand); }

// moov.udta.meta moved up to moov, the udta gone.
std::string metaWithoutUdta(const std::string& file)
{
    const auto meta = mp4::findBox(file, "moov.udta.meta");
    if (!meta) throw std::runtime_error("no moov.udta.meta");
    return mp4::replaceBox(file, "moov.udta", file.substr(meta->offset, size_t(meta->size)));
}

// A muxed file with moov first whose last chunk starts just below 4 GiB: a hole before the
// audio in a 64-bit mdat, so the 32-bit chunk offsets end a little below the limit. Written sparse.
std::string stcoNearTheLimit(const std::string& path)
{
    mp4::M4aOptions o;
    o.faststart = true;
    const std::string file = muxed(path, o);
    const auto stco = mp4::findBox(file, "moov.trak.mdia.minf.stbl.stco");
    const auto mdat = mp4::findBox(file, "mdat");
    if (!stco || !mdat || mdat->offset + mdat->size != file.size()) throw std::runtime_error("unexpected layout");
    const std::vector<uint64_t> offsets = mp4::chunkOffsets(file);
    const uint64_t oldPayload = mdat->offset + 8, newPayload = mdat->offset + 16;
    const uint64_t gap = (uint64_t(1) << 32) - 1200 - (offsets.back() - oldPayload + newPayload);
    std::string head = file.substr(0, mdat->offset);
    for (size_t i = 0; i < offsets.size(); ++i)
        head.replace(stco->offset + 16 + i * 4, 4, mp4::be32(uint32_t(offsets[i] - oldPayload + newPayload + gap)));
    const std::string media = file.substr(size_t(oldPayload));
    head += mp4::be32(1) + "mdat" + mp4::be64(16 + gap + media.size());
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    const bool ok = fd >= 0 && ::pwrite(fd, head.data(), head.size(), 0) == ssize_t(head.size())
        && ::pwrite(fd, media.data(), media.size(), off_t(head.size() + gap)) == ssize_t(media.size());
    if (fd >= 0) ::close(fd);
    if (!ok) throw std::runtime_error("the sparse file could not be written");
    return {};
}

// A muxed file with moov first whose mdat, the last atom, declares 1000 bytes more than the file
// holds, every sample being there: as a writer that counted padding it never wrote leaves it.
std::string mdatDeclaredPastTheEnd(const std::string& path)
{
    mp4::M4aOptions o;
    o.faststart = true;
    std::string file = muxed(path, o);
    const auto mdat = mp4::findBox(file, "mdat");
    if (!mdat || mdat->offset + mdat->size != file.size() || mdat->size >= 0xFFFFF000u) throw std::runtime_error("unexpected layout");
    file.replace(mdat->offset, 4, mp4::be32(uint32_t(mdat->size + 1000)));
    writeFile(path, file);
    return {};
}

std::string fragments(const std::string& path)
{
    mp4::M4aOptions o;
    o.movflags = "frag_keyframe+empty_moov";
    o.fragmentMicroseconds = 1;
    o.frames = 2000;
    muxed(path, o);
    return {};
}

const std::string kFirstUserData = mp4::box("udta", mp4::box("\xA9xyz", mp4::be16(12) + mp4::be16(0x15C7) + "+37.52-122.28/"));

std::string readHead(const std::string& path, size_t n)
{
    std::string bytes(n, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t got = fd >= 0 ? ::pread(fd, bytes.data(), n, 0) : -1;
    if (fd >= 0) ::close(fd);
    bytes.resize(got > 0 ? size_t(got) : 0);
    return bytes;
}

class RealLayout : public Mp4ArtworkWrite, public testing::WithParamInterface<LayoutCase> {};

TEST_P(RealLayout, GetsTheCoverWithTheSamePackets)
{
    const LayoutCase& c = GetParam();
    const std::string carried = c.make(media);
    writeFile(image, jpeg);
    const std::vector<std::string> packets = mp4::audioPackets(media);
    ASSERT_GT(packets.size(), 10u) << "other readers play the source";
    const std::string samples = mp4::decodedAudio(media);
    const std::string before = c.wholeFileChecks ? readFile(media) : std::string();

    const Mp4RunResult r = runMp4Tool({media, "--artwork", image}, out);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(mp4::audioPackets(out) == packets) << "the packets differ";
    EXPECT_TRUE(mp4::decodedAudio(out) == samples) << "the samples differ";
    EXPECT_EQ(mp4::coverImages(out), std::vector<std::string>{jpeg});
    const std::string after = c.wholeFileChecks ? readFile(out) : readHead(out, 1 << 20);
    if (c.wholeFileChecks) {
        EXPECT_EQ(readFile(media), before) << "the source is only read";
        EXPECT_EQ(mp4::mediaReferencesDiffer(before, after), "");
    }
    const auto covr = mp4::findBox(after, std::string(c.coverPath) + ".data");
    ASSERT_TRUE(covr) << "no cover at " << c.coverPath;
    EXPECT_EQ(after.substr(covr->offset + 16, size_t(covr->size) - 16), jpeg);
    if (!carried.empty()) {
        EXPECT_NE(after.find(carried), std::string::npos) << "what the tool does not edit is carried";
    }
    c.check(after);
}

void endsInItsTerminator(const std::string& after)
{
    const auto udta = mp4::findBox(after, "moov.udta");
    ASSERT_TRUE(udta);
    EXPECT_EQ(after.substr(size_t(udta->offset + udta->size - 4), 4), mp4::be32(0));
}

void fragmentsFollowTheirMoof(const std::string& after)
{
    const std::vector<std::string> top = boxTypes(mp4::childBoxes(after, ""));
    EXPECT_GE(std::count(top.begin(), top.end(), "moof"), 2000);
    for (size_t i = 0; i < top.size(); ++i)
        if (top[i] == "moof") {
            EXPECT_EQ(i + 1 < top.size() ? top[i + 1] : "", "mdat") << "after moof " << i;
        }
}

void endsInTheTail(const std::string& after)
{
    ASSERT_GE(after.size(), kApeAndId3v1.size());
    EXPECT_EQ(after.substr(after.size() - kApeAndId3v1.size()), kApeAndId3v1);
}

void keepsTheZeroTypeItem(const std::string& after)
{
    EXPECT_EQ(boxTypes(mp4::childBoxes(after, "moov.udta.meta.ilst")),
        (std::vector<std::string>{"\xA9nam", "\xA9too", std::string(4, '\0'), "covr"}));
}

const std::string kReservedZeros(320000, '\0');

void endsInTheZeros(const std::string& after)
{
    ASSERT_GE(after.size(), kReservedZeros.size());
    EXPECT_TRUE(after.substr(after.size() - kReservedZeros.size()) == kReservedZeros);
}

// The user data and metas follow every track, so the audio stays the first stream and the cover
// comes after it.
void userDataAfterTheTracks(const std::string& after)
{
    const std::vector<std::string> movie = boxTypes(mp4::childBoxes(after, "moov"));
    const auto lastTrak = std::find(movie.rbegin(), movie.rend(), "trak");
    ASSERT_NE(lastTrak, movie.rend());
    for (auto t = lastTrak; t != movie.rend(); ++t) EXPECT_TRUE(*t != "udta" && *t != "meta") << "before a trak: " << *t;
}

// The media data is written with the size the file holds.
void mdatEndsTheFile(const std::string& after)
{
    const std::vector<std::pair<std::string, uint64_t>> top = mp4::childBoxes(after, "");
    ASSERT_FALSE(top.empty());
    EXPECT_EQ(top.back().first, "mdat");
    const auto mdat = mp4::findBox(after, "mdat");
    ASSERT_TRUE(mdat);
    EXPECT_EQ(mdat->offset + mdat->size, after.size());
}

void offsetsWidened(const std::string& head)
{
    EXPECT_FALSE(mp4::findBox(head, "moov.trak.mdia.minf.stbl.stco"));
    EXPECT_TRUE(mp4::findBox(head, "moov.trak.mdia.minf.stbl.co64"));
}

// Items in moov.meta (no udta): the genre, a reverse-DNS item and the cover all go into that list,
// and no second list is made beside it.
TEST_F(Mp4ArtworkWrite, EverySetterFindsTheItemsInMovieMeta)
{
    namespace tool = vorn::mp4_tool;
    writeFile(media, metaWithoutUdta(muxed(media)));
    const std::vector<std::string> packets = mp4::audioPackets(media);
    ASSERT_GT(packets.size(), 10u);
    tool::ToolState s;
    tool::scan_file(s, media, false);
    ASSERT_FALSE(s.stopped());
    tool::set_genre(s, "Rock");
    ASSERT_GE(tool::set_reverse_dns_item(s, "note", "one", 1, "org.example"), 0);
    tool::add_cover_image(s, std::vector<uint8_t>(jpeg.begin(), jpeg.end()), 13);
    tool::set_write_report(nullptr);
    ASSERT_TRUE(tool::compute_atom_lengths(s));
    ASSERT_TRUE(tool::write_file(s, media, out));
    const std::string after = readFile(out);
    EXPECT_FALSE(mp4::findBox(after, "moov.udta")) << "a second item list was made";
    EXPECT_EQ(boxTypes(mp4::childBoxes(after, "moov.meta.ilst")),
        (std::vector<std::string>{"\xA9nam", "\xA9too", "gnre", "----", "covr"}));
    const auto gnre = mp4::findBox(after, "moov.meta.ilst.gnre.data");
    ASSERT_TRUE(gnre);
    EXPECT_EQ(after.substr(gnre->offset + 16, size_t(gnre->size) - 16), mp4::be16(18));
    EXPECT_TRUE(mp4::audioPackets(out) == packets) << "the packets differ";
    EXPECT_EQ(mp4::coverImages(out), std::vector<std::string>{jpeg});

    // A second run finds the genre it wrote there and replaces it.
    const std::string again = dir.file("again.m4a");
    tool::ToolState next;
    tool::scan_file(next, out, false);
    tool::set_genre(next, "Jazz");
    ASSERT_TRUE(tool::compute_atom_lengths(next));
    ASSERT_TRUE(tool::write_file(next, out, again));
    const std::string last = readFile(again);
    EXPECT_EQ(boxTypes(mp4::childBoxes(last, "moov.meta.ilst.gnre")), std::vector<std::string>{"data"});
    const auto jazz = mp4::findBox(last, "moov.meta.ilst.gnre.data");
    ASSERT_TRUE(jazz);
    EXPECT_EQ(last.substr(jazz->offset + 16, size_t(jazz->size) - 16), mp4::be16(9));
}

INSTANTIATE_TEST_SUITE_P(Layouts, RealLayout,
    testing::Values(
        LayoutCase{"QuickTimeMeta",
            edited([](const std::string& f) { return mp4::appendChild(f, "moov", quickTimeMeta()); },
                [](const std::string&) { return quickTimeMeta(); }),
            "moov.udta.meta.ilst.covr"},
        LayoutCase{"UdtaTerminator",
            edited([](const std::string& f) { return mp4::appendChild(f, "moov.udta", mp4::be32(0)); },
                [](const std::string&) { return std::string(); }),
            "moov.udta.meta.ilst.covr", endsInItsTerminator},
        LayoutCase{"Iso5Brand", edited([](const std::string& f) { return withBrand(f, "iso5"); }, nothing),
            "moov.udta.meta.ilst.covr"},
        LayoutCase{"DashBrand", edited([](const std::string& f) { return withBrand(f, "dash"); }, nothing),
            "moov.udta.meta.ilst.covr"},
        LayoutCase{"TwoThousandFragments", fragments, "moov.udta.meta.ilst.covr", fragmentsFollowTheirMoof},
        LayoutCase{"MdatDeclaredPastTheEnd", mdatDeclaredPastTheEnd, "moov.udta.meta.ilst.covr", mdatEndsTheFile},
        LayoutCase{"StcoNearFourGiB", stcoNearTheLimit, "moov.udta.meta.ilst.covr", offsetsWidened, false},
        LayoutCase{"Id3v1Tail", edited([](const std::string& f) { return f + kId3v1; }, [](const std::string&) { return kId3v1; }),
            "moov.udta.meta.ilst.covr"},
        LayoutCase{"ApeAndId3v1Tail",
            edited([](const std::string& f) { return f + kApeAndId3v1; }, [](const std::string&) { return kApeAndId3v1; }),
            "moov.udta.meta.ilst.covr", endsInTheTail},
        LayoutCase{"ZeroTypeItem",
            edited([](const std::string& f) { return mp4::appendChild(f, "moov.udta.meta.ilst", kZeroTypeItem); },
                [](const std::string&) { return kZeroTypeItem; }),
            "moov.udta.meta.ilst.covr", keepsTheZeroTypeItem},
        LayoutCase{"FreeAmongItems",
            edited([](const std::string& f) { return mp4::appendChild(f, "moov.udta.meta.ilst", kFreeItem); }, nothing),
            "moov.udta.meta.ilst.covr"},
        LayoutCase{"TwoUdta",
            edited([](const std::string& f) { return mp4::insertBefore(f, "moov.udta", kFirstUserData); },
                [](const std::string&) { return kFirstUserData; }),
            "moov.udta[2].meta.ilst.covr"},
        LayoutCase{"MetaWithoutUdta", edited(metaWithoutUdta, nothing), "moov.meta.ilst.covr"},
        // A phone's keyed meta before the track, and no user data: the new udta follows the track.
        LayoutCase{"KeyedMetaBeforeTrak",
            edited([](const std::string& f) { return mp4::insertBefore(mp4::replaceBox(f, "moov.udta", ""), "moov.trak", quickTimeMeta()); },
                [](const std::string&) { return quickTimeMeta(); }),
            "moov.udta.meta.ilst.covr", userDataAfterTheTracks},
        // A recorder's file padded with zeros to the size it reserved: more zeros than atoms.
        LayoutCase{"FollowedByZeros", edited([](const std::string& f) { return f + kReservedZeros; }, nothing),
            "moov.udta.meta.ilst.covr", endsInTheZeros}),
    [](const auto& info) { return std::string(info.param.name); });

// Cover changes of the tag editor (an item edit in place) on muxed files, their movie atom
// last as converters without a "fast start" pass write them: the audio keeps its packets and
// its place as the first stream, and every image the change does not replace stays.
struct CoverChangeCase {
    const char* name;
    std::function<std::string(const std::string&)> edit; // the muxed file -> the source
    vorn::mp4_tool::ItemEdit::Cover cover;
    std::function<std::vector<std::string>(const std::string&)> images; // the new image -> the covers after
};

void PrintTo(const CoverChangeCase& c, std::ostream* os) { *os << c.name; }

std::string coverData(const std::string& image) { return mp4::fullBox("data", 13, mp4::be32(0) + image); }

// A JPEG-signed image of 400 KB, as a scanned booklet page is.
const std::string kLargeCover = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(400000, '\x5A') + std::string("\xFF\xD9", 2);
const std::string kFront = std::string("\xFF\xD8\xFF\xE0", 4) + "front" + std::string("\xFF\xD9", 2);
const std::string kBack = std::string("\xFF\xD8\xFF\xE0", 4) + "back" + std::string("\xFF\xD9", 2);

std::string withCovers(const std::string& file, std::vector<std::string> images)
{
    std::string covr;
    for (const std::string& i : images) covr += coverData(i);
    return mp4::appendChild(file, "moov.udta.meta.ilst", mp4::box("covr", covr));
}

class CoverChange : public Mp4ArtworkWrite, public testing::WithParamInterface<CoverChangeCase> {};

TEST_P(CoverChange, KeepsTheAudioAndTheOtherImages)
{
    using Cover = vorn::mp4_tool::ItemEdit::Cover;
    const CoverChangeCase& c = GetParam();
    const std::string before = c.edit(muxed(media));
    writeFile(media, before);
    const std::vector<std::string> packets = mp4::audioPackets(media);
    ASSERT_GT(packets.size(), 10u) << "other readers play the source";
    vorn::mp4_tool::ItemEdit edit;
    edit.cover = c.cover;
    if (c.cover == Cover::Replace) edit.image.assign(jpeg.begin(), jpeg.end());
    std::string problem;
    testing::internal::CaptureStderr();
    const bool updated = HVMetaMpegAudio().editItemsInPlace(media, edit, &problem);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(updated) << problem << err;
    const std::string after = readFile(media);
    EXPECT_TRUE(mp4::audioPackets(media) == packets) << "the packets differ";
    EXPECT_EQ(mp4::mediaReferencesDiffer(before, after), "");
    EXPECT_EQ(mp4::coverImages(media), c.images(jpeg));
    userDataAfterTheTracks(after);
}

INSTANTIATE_TEST_SUITE_P(Layouts, CoverChange,
    testing::Values(
        CoverChangeCase{"LargeCoverRemovedMoovLast", [](const std::string& f) { return withCovers(f, {kLargeCover}); },
            vorn::mp4_tool::ItemEdit::Cover::Remove, [](const std::string&) { return std::vector<std::string>{}; }},
        CoverChangeCase{"LargeCoverShrunkMoovLast", [](const std::string& f) { return withCovers(f, {kLargeCover}); },
            vorn::mp4_tool::ItemEdit::Cover::Replace, [](const std::string& image) { return std::vector<std::string>{image}; }},
        CoverChangeCase{"FrontAndBackCovers", [](const std::string& f) { return withCovers(f, {kFront, kBack}); },
            vorn::mp4_tool::ItemEdit::Cover::Replace,
            [](const std::string& image) { return std::vector<std::string>{image, kBack}; }},
        CoverChangeCase{"NoUserData", [](const std::string& f) { return mp4::replaceBox(f, "moov.udta", ""); },
            vorn::mp4_tool::ItemEdit::Cover::Replace, [](const std::string& image) { return std::vector<std::string>{image}; }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
