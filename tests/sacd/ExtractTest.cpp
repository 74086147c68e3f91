// Extraction of synthetic SACD images through the driver instances, checked byte by byte
// against the file layouts and read back through libavformat.
#include "core/DsdId3.h"
#include "sacd/isodsd_driver.h"
#include "tests/sacd/ExtractSupport.h"
#include "tests/support/ScopedChdir.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

using namespace vorn::test;
namespace si = vorn::test::sacdimage;

namespace {

// Bytes per channel in each DSF audio block; checkDsf also expects this value as the file's block
// size.
constexpr std::size_t kBlock = 4096;

// Reverses the bit order of one byte, 0x01 to 0x80 and 0xC0 to 0x03. The area holds DSD most
// significant bit first, while the DSF audio is read as least significant bit first.
std::string reversedBits(unsigned char v)
{
    unsigned r = 0;
    for (int b = 0; b < 8; ++b)
        r |= ((v >> b) & 1u) << (7 - b);
    return std::string(1, static_cast<char>(r));
}

// The frames of track k of an area layout, joined.
std::string trackData(const si::AreaLayout& layout, std::size_t k)
{
    // first is the sum of the earlier tracks' frame counts: with counts 3, 3, 3, track index 2
    // starts at frame 6.
    std::size_t first = 0;
    for (std::size_t i = 0; i < k; ++i)
        first += layout.trackFrames[i];
    std::string data;
    for (std::size_t f = first; f < first + layout.trackFrames[k]; ++f)
        data += layout.frames[f];
    return data;
}

std::string joined(const std::vector<std::vector<std::uint8_t>>& frames, std::size_t first, std::size_t count)
{
    std::string data;
    for (std::size_t f = first; f < first + count; ++f)
        data.append(frames[f].begin(), frames[f].end());
    return data;
}

// What the DSF's audio blocks must hold for interleaved DSD data.
std::string dsfBlocks(const std::string& interleaved, int channels)
{
    // The audio is split per channel into blocks of kBlock bytes, rounded up. out starts zeroed,
    // so the tail of each channel's last block stays zero padding.
    const std::size_t perChannel = interleaved.size() / static_cast<std::size_t>(channels);
    const std::size_t blocks = (perChannel + kBlock - 1) / kBlock;
    std::string out(blocks * kBlock * static_cast<std::size_t>(channels), '\0');
    for (std::size_t i = 0; i < interleaved.size(); ++i) {
        // Byte n of channel c goes to block n / kBlock of that channel, and the blocks of all
        // channels alternate. With two channels, byte i = 8193 is c = 1, n = 4096, and lands at (1
        // x 2 + 1) x 4096 = 12288.
        const std::size_t c = i % static_cast<std::size_t>(channels), n = i / static_cast<std::size_t>(channels);
        out[(n / kBlock * static_cast<std::size_t>(channels) + c) * kBlock + n % kBlock] =
            reversedBits(static_cast<unsigned char>(interleaved[i]))[0];
    }
    return out;
}

// Checks a DSF file against its data; returns the file.
std::string checkDsf(const std::string& path, const std::string& interleaved, int channels)
{
    // The header is a 28-byte DSD chunk, a 52-byte fmt chunk from offset 28, and a 12-byte data
    // chunk header from 80. So the audio starts at 92 and the tag right after the blocks.
    const std::string f = readFile(path);
    const std::string blocks = dsfBlocks(interleaved, channels);
    EXPECT_EQ(f.substr(0, 4), "DSD ");
    EXPECT_EQ(le(f, 4, 8), 28u);
    EXPECT_EQ(le(f, 12, 8), f.size());
    const std::uint64_t tagAt = le(f, 20, 8);
    EXPECT_EQ(tagAt, 92 + blocks.size());
    EXPECT_EQ(f.substr(28, 4), "fmt ");
    EXPECT_EQ(le(f, 32, 8), 52u);
    EXPECT_EQ(le(f, 40, 4), 1u);
    EXPECT_EQ(le(f, 44, 4), 0u);
    EXPECT_EQ(le(f, 52, 4), static_cast<std::uint64_t>(channels));
    EXPECT_EQ(le(f, 56, 4), 2822400u);
    EXPECT_EQ(le(f, 60, 4), 1u);
    // The sample count per channel is its byte count times 8, one bit per sample.
    EXPECT_EQ(le(f, 64, 8), interleaved.size() / static_cast<std::size_t>(channels) * 8);
    EXPECT_EQ(le(f, 72, 4), kBlock);
    EXPECT_EQ(f.substr(80, 4), "data");
    EXPECT_EQ(le(f, 84, 8), blocks.size() + 12);
    // All the blocks must match, the zero padding included.
    EXPECT_TRUE(f.compare(92, blocks.size(), blocks) == 0) << path;
    EXPECT_EQ(f.substr(tagAt, 3), "ID3");
    return f;
}

std::string image(const TempDir& dir, const si::Disc& disc, si::Image* built = nullptr)
{
    // Writes the built image as disc.iso in dir and, when asked, hands back the built image with
    // its layouts for byte checks.
    const si::Image img = si::build(disc);
    const std::string path = dir.file("disc.iso");
    img.write(path);
    if (built)
        *built = img;
    return path;
}

bool reached100(const DriverRun& run)
{
    // True once any report showed the whole run at 100 percent.
    for (const Progress& p : run.progress)
        if (p.totalPercent == 100)
            return true;
    return false;
}

// The area's frame numbers from first, count of them.
std::vector<long> numbersFrom(std::uint32_t first, std::uint32_t count)
{
    // numbersFrom(4, 3) gives {4, 5, 6}, the numbers frameNumbers reports for a file that holds
    // those frames.
    std::vector<long> numbers(count);
    for (std::uint32_t i = 0; i < count; ++i)
        numbers[i] = first + i;
    return numbers;
}

// The sector in which frame (its number in the area) begins.
std::uint32_t sectorOfFrame(const si::Image& img, const si::AreaLayout& layout, std::size_t frame)
{
    // Walks the area's sectors in order. The top three bits of a sector's first byte bound its
    // packet loop, and each packet has a two-byte entry from byte 1. An entry with 0x80 set counts
    // as one frame start, and the sector where the count reaches frame is returned.
    std::size_t seen = 0;
    for (std::uint32_t s = layout.dataStart; s <= layout.dataEnd; ++s) {
        const auto header = static_cast<unsigned char>(img.bytes[s * si::kSectorSize]);
        for (int p = 0; p < header >> 5; ++p)
            if (static_cast<unsigned char>(img.bytes[s * si::kSectorSize + 1 + 2 * static_cast<std::size_t>(p)]) & 0x80) {
                if (seen++ == frame)
                    return s;
            }
    }
    // A frame past the last start found throws instead of returning a sector.
    throw std::out_of_range("no such frame");
}

} // namespace

TEST(Extract, DsdAreaToDsfFilesNamedFromTheDiscTexts)
{
    TempDir dir;
    si::Image img;
    const std::string iso = image(dir, si::stereoDisc(), &img);
    const std::string out = dir.file("out");
    // Area 2, the s output (DSF files here), n to keep the data as stored, the image and the
    // output folder.
    const DriverRun run = runDriver(isodsd_mount_main, {"isodsd", "2", "s", "n", iso, out});

    const std::vector<std::string> expected = {"01. Vienna Orchestra-Allegro con brio.dsf",
                                               "02. Vienna Orchestra-Andante con moto.dsf",
                                               "03. Vienna Orchestra-Allegro.dsf"};
    // filesIn sorts, so the expected names are listed in order; each name joins the track number,
    // the artist and the title from the disc texts.
    ASSERT_EQ(filesIn(out), expected);
    const char* titles[] = {"Allegro con brio", "Andante con moto", "Allegro"};
    for (std::size_t k = 0; k < 3; ++k) {
        const std::string path = out + "/" + expected[k];
        checkDsf(path, trackData(img.twoChannel, k), 2);
        // The DSF's tag must give libavformat the title, artist and album.
        AvFileInfo av = avRead(path, false);
        ASSERT_TRUE(av.opened);
        EXPECT_EQ(av.codec, "dsd_lsbf_planar");
        EXPECT_EQ(av.channels, 2);
        EXPECT_EQ(av.metadata["title"], titles[k]);
        EXPECT_EQ(av.metadata["artist"], "Vienna Orchestra");
        EXPECT_EQ(av.metadata["album"], "Symphonies");
    }
    // The final report must show the last of three tracks complete and the whole run at 100
    // percent.
    ASSERT_FALSE(run.progress.empty());
    EXPECT_EQ(run.progress.back().totalPercent, 100u);
    EXPECT_EQ(run.progress.back().count, 3u);
    EXPECT_EQ(run.progress.back().current, 3u);
    EXPECT_EQ(run.progress.back().itemPercent, 100u);
}

TEST(Extract, OneSecondStereoDsfHas87BlocksPerChannel)
{
    TempDir dir;
    si::Disc disc = si::stereoDisc();
    // One track of 75 frames, one second of DSD64.
    disc.twoChannel->tracks = {si::track("Second", "Player", 75)};
    si::Image img;
    const std::string iso = image(dir, disc, &img);
    runDriver(isodsd_mount_main, {"isodsd", "2", "s", "n", iso, dir.file("out")});
    const std::string f = checkDsf(dir.file("out/01. Player-Second.dsf"), trackData(img.twoChannel, 0), 2);
    // 75 frames of 4704 bytes per channel make 352800 bytes, which fill 87 blocks; 87 x 4096 x 2
    // channels = 712704.
    EXPECT_EQ(le(f, 84, 8) - 12, 712704u);
    // 352800 bytes x 8 = 2822400 samples per channel.
    EXPECT_EQ(le(f, 64, 8), 2822400u);
    // The last block of each channel is padded with zeros after 352800 - 86 * 4096 bytes.
    EXPECT_EQ(f.substr(92 + 86 * 2 * kBlock + 544, kBlock - 544), std::string(kBlock - 544, '\0'));
}

TEST(Extract, DsdAreaToDsdiffPerTrackByNumberAndByText)
{
    TempDir dir;
    si::Image img;
    const std::string iso = image(dir, si::stereoDisc(), &img);
    // t names files by track number and p by track texts; both runs read the same image.
    runDriver(isodsd_mount_main, {"isodsd", "2", "t", "n", iso, dir.file("t")});
    runDriver(isodsd_mount_main, {"isodsd", "2", "p", "n", iso, dir.file("p")});
    EXPECT_EQ(filesIn(dir.file("t")), (std::vector<std::string>{"01.dff", "02.dff", "03.dff"}));
    EXPECT_EQ(filesIn(dir.file("p")).at(1), "02. Vienna Orchestra-Andante con moto.dff");

    const DsdiffFile f = readDsdiff(dir.file("t/02.dff"));
    EXPECT_EQ(f.bytes.substr(0, 4), "FRM8");
    EXPECT_EQ(be(f.bytes, 4, 8), f.bytes.size() - 12);
    EXPECT_EQ(f.formType, "DSD ");
    // The top-level chunks must appear in this order, with DIIN and COMT after the sound data.
    ASSERT_EQ(DsdiffFile::ids(f.top), (std::vector<std::string>{"FVER", "PROP", "DSD ", "DIIN", "COMT", "ID3 "}));
    const Chunk &fver = f.top[0], &prop = f.top[1], &sound = f.top[2], &diinChunk = f.top[3], &comt = f.top[4];
    EXPECT_EQ(f.number(fver, 0, 4), 0x01050000u);
    // 88 = 4 for "SND " + FS 16 + CHNL 22 + CMPR 32 + LSCO 14, each sub-chunk counting its 12-byte
    // header.
    EXPECT_EQ(prop.size, 88u);
    EXPECT_EQ(f.payload(prop).substr(0, 4), "SND ");
    const auto props = f.inside(prop);
    ASSERT_EQ(DsdiffFile::ids(props), (std::vector<std::string>{"FS  ", "CHNL", "CMPR", "LSCO"}));
    EXPECT_EQ(f.number(props[0], 0, 4), 2822400u);
    // CHNL holds a 2-byte count and a 4-byte id per channel: 2 + 2 x 4 = 10.
    EXPECT_EQ(props[1].size, 10u);
    EXPECT_EQ(f.number(props[1], 0, 2), 2u);
    EXPECT_EQ(f.payload(props[1]).substr(2), "SLFTSRGT");
    EXPECT_EQ(props[2].size, 20u);
    // CMPR holds the 4-byte type, a count byte of 14 and the 14-letter name, padded to 20.
    EXPECT_EQ(f.payload(props[2]).substr(0, 19), std::string("DSD \x0enot compressed"));
    EXPECT_EQ(f.number(props[3], 0, 2), 0u);
    EXPECT_EQ(f.payload(sound), trackData(img.twoChannel, 1));

    const auto diin = f.inside(diinChunk);
    ASSERT_EQ(DsdiffFile::ids(diin), (std::vector<std::string>{"MARK", "DIAR", "DITI"}));
    EXPECT_EQ(diin[0].size, 22u);
    EXPECT_EQ(f.number(diin[0], 12, 2), 4u);   // mark type
    // DIAR and DITI each start with a 4-byte length that bounds their text.
    EXPECT_EQ(f.payload(diin[1]).substr(4, f.number(diin[1], 0, 4)), "Vienna Orchestra");
    EXPECT_EQ(f.payload(diin[2]).substr(4, f.number(diin[2], 0, 4)), "Andante con moto");
    // In COMT the banner's length sits at payload offset 12 and its text at 16.
    EXPECT_EQ(f.number(comt, 0, 2), 2u);
    EXPECT_EQ(f.number(comt, 2, 2), 2004u);
    const std::string banner = "Material ripped from SACD: Symphonies";
    EXPECT_EQ(f.number(comt, 12, 4), banner.size());
    EXPECT_EQ(f.payload(comt).substr(16, banner.size()), banner);
    EXPECT_EQ(f.payload(f.top[5]).substr(0, 3), "ID3");

    // libavformat must see the DSDIFF as most-significant-bit-first DSD and read the title from
    // its tag.
    AvFileInfo av = avRead(dir.file("t/02.dff"), false);
    ASSERT_TRUE(av.opened);
    EXPECT_EQ(av.codec, "dsd_msbf");
    EXPECT_EQ(av.channels, 2);
    EXPECT_EQ(av.metadata["title"], "Andante con moto");

    // The player, the tag editor and the converter read the track's tag from the chunk inside the
    // container, and a save writes the new tag into that chunk: the other chunks stay as they were
    // and nothing follows the container.
    const auto tagOf = [](const std::string& path) {
        DsdId3TagsPtr tags(dsd_id3_tags_new());
        EXPECT_EQ(dsd_id3_read(path.c_str(), tags.get(), "dff"), 0) << path;
        return tags;
    };
    const DsdId3TagsPtr inner = tagOf(dir.file("t/02.dff"));
    ASSERT_TRUE(inner->title && inner->artist && inner->album);
    EXPECT_STREQ(inner->title, "Andante con moto");
    EXPECT_STREQ(inner->artist, "Vienna Orchestra");
    EXPECT_STREQ(inner->album, "Symphonies");
    // The title is replaced through the C allocator before the save writes the tag.
    std::free(inner->title);
    inner->title = strdup("Retitled");
    ASSERT_GT(dsd_id3_save_file(dir.file("t/02.dff").c_str(), dir.file("saved.dff").c_str(), inner.get(), "dff"), 0);
    EXPECT_STREQ(tagOf(dir.file("saved.dff"))->title, "Retitled");
    const DsdiffFile saved = readDsdiff(dir.file("saved.dff"));
    // The saved file keeps the same chunk order.
    ASSERT_EQ(DsdiffFile::ids(saved.top), DsdiffFile::ids(f.top));
    // Every chunk but the last, the ID3 chunk, must be stored exactly as before.
    for (std::size_t i = 0; i + 1 < f.top.size(); ++i)
        EXPECT_EQ(saved.stored(saved.top[i]), f.stored(f.top[i])) << f.top[i].id;
    EXPECT_EQ(saved.payload(saved.top[5]).substr(0, 3), "ID3");
    // after holds any bytes past the container, and there must be none.
    EXPECT_EQ(saved.after, "");
}

TEST(Extract, EditMasterHoldsTheWholeAreaAndACueSheet)
{
    TempDir dir;
    si::Image img;
    const std::string iso = image(dir, si::stereoDisc(), &img);
    const std::string cwd = std::filesystem::current_path().string();
    // Without an output folder the edit master goes to the working folder, so the test moves into
    // dir and back.
    std::filesystem::current_path(dir.path());
    runDriver(isodsd_extract_main, {"isodsd", "2", "e", "n", iso});
    std::filesystem::current_path(cwd);

    // The master and its sheet are named from the album artist and title.
    const DsdiffFile f = readDsdiff(dir.file("Vienna Orchestra - Symphonies.dff"));
    std::string data;
    for (const auto& frame : img.twoChannel.frames)
        data += frame;
    // FVER, PROP, the sound data, DIIN, COMT and one ID3 per track.
    ASSERT_EQ(DsdiffFile::ids(f.top),
              (std::vector<std::string>{"FVER", "PROP", "DSD ", "DIIN", "COMT", "ID3 ", "ID3 ", "ID3 "}));
    // The sound chunk holds every frame of the area in order.
    EXPECT_EQ(f.payload(f.top[2]), data);
    const auto diin = f.inside(f.top[3]);
    std::vector<std::pair<std::string, std::uint64_t>> marks;
    // MARK entries record their type from offset 12; other chunks get 99 as a filler so all pairs
    // compare as one list.
    for (const Chunk& c : diin)
        marks.emplace_back(c.id, c.id == "MARK" ? f.number(c, 12, 2) : 99);
    // Tracks follow each other: program start, three track starts, one stop after the last.
    EXPECT_EQ(marks, (std::vector<std::pair<std::string, std::uint64_t>>{
                         {"EMID", 99}, {"MARK", 2}, {"MARK", 0}, {"MARK", 0}, {"MARK", 0}, {"MARK", 1},
                         {"DIAR", 99}, {"DITI", 99}}));
    // The stop mark of track 3 lies at 9 frames: 0 h 0 min 0 s, 9 x 37632 samples.
    EXPECT_EQ(f.number(diin[5], 4, 4), 9u * 37632);

    const std::string cue = readFile(dir.file("Vienna Orchestra - Symphonies.cue"));
    // The sheet starts with a UTF-8 byte order mark.
    EXPECT_EQ(cue.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(cue.find("FILE \"Vienna Orchestra - Symphonies.dff\" WAVE\n"), std::string::npos);
    EXPECT_NE(cue.find("  TRACK 02 AUDIO\n      TITLE \"Andante con moto\"\n"), std::string::npos);
    // Track 2 starts after track 1's three frames, and cue frames run at 75 a second like the
    // area's frames, so its index reads 00:00:03.
    EXPECT_NE(cue.find("      INDEX 01 00:00:03\n"), std::string::npos);
    EXPECT_NE(cue.find("REM GENRE Classical\n"), std::string::npos);
    EXPECT_NE(cue.find("CATALOG 4988001123456\n"), std::string::npos);
}

TEST(Extract, AnEditMasterTakesANameFreeForItsAudioAndItsSheet)
{
    // A user's own files in the working folder (a rip of the CD layer, say) stay as they are.
    struct Case {
        const char* what;
        std::vector<std::string> existing;
        std::string name;   // of the edit master and its sheet
    } cases[] = {
        {"a sheet of the album's name", {"Album.cue"}, "Album (1)"},
        {"audio of the album's name", {"Album.dff"}, "Album (1)"},
        {"a sheet of the album's name and audio of the next", {"Album.cue", "Album (1).dff"}, "Album (2)"},
        {"a folder of the sheet's name", {"Album.cue/"}, "Album (1)"},
    };
    // Each case gets its own folder, image and existing files.
    for (const Case& c : cases) {
        TempDir dir;
        si::Image img;
        const std::string iso = image(dir, si::stereoDisc(), &img);
        std::map<std::string, std::string> before;
        for (const std::string& name : c.existing) {
            // A name ending in a slash stands for a folder, which is created instead of a file.
            if (name.back() == '/') {
                std::filesystem::create_directory(dir.file(name));
                continue;
            }
            // Each file holds a cue line and its own name, so every file has distinct bytes to
            // compare after the run.
            before[name] = "FILE \"Band - Album One.wav\" WAVE\n" + name;
            writeFile(dir.file(name), before[name]);
        }
        DriverRun run;
        {
            const ScopedChdir in(dir.path());
            run = runDriver(isodsd_mount_main, {"isodsd", "2", "e", "n", iso, "", "", "Album"});
        }
        EXPECT_EQ(run.result, 0) << c.what;
        // Every file that was there before must keep its bytes.
        for (const auto& [name, bytes] : before)
            EXPECT_EQ(readFile(dir.file(name)), bytes) << c.what << ": " << name;
        // The sheet must point at the audio file of the same free name.
        EXPECT_NE(readFile(dir.file(c.name + ".cue")).find("FILE \"" + c.name + ".dff\" WAVE\n"), std::string::npos) << c.what;
        // The master must hold all 9 frames of the area in order.
        EXPECT_EQ(frameNumbers(dir.file(c.name + ".dff"), img.twoChannel), numbersFrom(0, 9)) << c.what;
        EXPECT_EQ(filesIn(dir.path().string()).size(), c.existing.size() + 3) << c.what;   // and the image
    }
}

TEST(Extract, RawCopyIsTheWholeImageByteForByte)
{
    TempDir dir;
    si::Image img;
    const std::string iso = image(dir, si::stereoDisc(), &img);
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.path());
    // The first run names the copy from the album texts; the second passes the name Copy.
    const DriverRun first = runDriver(isodsd_extract_main, {"isodsd", "2", "r", "n", iso});
    const DriverRun second = runDriver(isodsd_extract_main, {"isodsd", "2", "r", "n", iso, "", "", "Copy"});
    std::filesystem::current_path(cwd);

    EXPECT_EQ(readFile(dir.file("Vienna Orchestra - Symphonies.iso")), img.bytes);
    EXPECT_EQ(readFile(dir.file("Copy.iso")), img.bytes);
    // Each run reports a single item and ends at 100 percent.
    for (const DriverRun* run : {&first, &second}) {
        ASSERT_FALSE(run->progress.empty());
        EXPECT_EQ(run->progress.back().totalPercent, 100u);
        EXPECT_EQ(run->progress.back().count, 1u);
    }
}

TEST(Extract, DstAreaKeptAsDstOrDecodedToDsdiffAndDsf)
{
    TempDir dir;
    // Two DST tracks of 4 and 5 frames; dst.dsd keeps the 9 source frames.
    const DstDisc dst = dstDisc({4, 5});
    si::Image img;
    const std::string iso = image(dir, dst.disc, &img);
    // n keeps the DST frames and c decodes them; the extract instance writes DSF.
    runDriver(isodsd_mount_main, {"isodsd", "2", "t", "n", iso, dir.file("dst")});
    runDriver(isodsd_mount_main, {"isodsd", "2", "t", "c", iso, dir.file("plain")});
    runDriver(isodsd_extract_main, {"isodsd", "2", "s", "n", iso, dir.file("dsf")});

    // Track 2 kept as DST: FRTE, one DSTF chunk per frame, the DSTI index.
    const DsdiffFile f = readDsdiff(dir.file("dst/02.dff"));
    ASSERT_EQ(DsdiffFile::ids(f.top), (std::vector<std::string>{"FVER", "PROP", "DST ", "DSTI", "DIIN", "COMT", "ID3 "}));
    const auto props = f.inside(f.top[1]);
    ASSERT_EQ(props.at(2).id, "CMPR");
    // Here CMPR holds the 4-byte type, a count byte of 11 and the 11-letter name: 16 bytes.
    EXPECT_EQ(props[2].size, 16u);
    EXPECT_EQ(f.payload(props[2]), std::string("DST \x0b" "DST Encoded"));
    const auto sound = f.inside(f.top[2]);
    // FRTE followed by five DSTF chunks, one for each frame of track 2.
    ASSERT_EQ(sound.size(), 6u);
    EXPECT_EQ(sound[0].id, "FRTE");
    // FRTE gives the frame count, 5, followed by a rate of 75 frames a second.
    EXPECT_EQ(f.number(sound[0], 0, 4), 5u);
    EXPECT_EQ(f.number(sound[0], 4, 2), 75u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(sound[i + 1].id, "DSTF");
        // Track 2's frames are the area's frames 4 to 8.
        EXPECT_EQ(f.payload(sound[i + 1]), img.twoChannel.frames[4 + i]);
    }
    const Chunk& dsti = f.top[3];
    // DSTI holds an 8-byte offset and a 4-byte size per frame: 5 x 12 = 60. The first offset
    // points past the first DSTF chunk's 12-byte header, at its payload.
    EXPECT_EQ(dsti.size, 60u);
    EXPECT_EQ(f.number(dsti, 0, 8), sound[1].offset + 12);
    EXPECT_EQ(f.number(dsti, 8, 4), sound[1].size);
    // libavformat must name the kept codec dst.
    EXPECT_EQ(avRead(dir.file("dst/02.dff"), false).codec, "dst");
    // Track 1 ends with its own last frame: the one that starts in track 2's first sector is
    // not written twice.
    EXPECT_EQ(dstFramesOf(dir.file("dst/01.dff")).size(), 4u);

    // Decoded: the source DSD.
    const DsdiffFile p = readDsdiff(dir.file("plain/02.dff"));
    const std::string source = joined(dst.dsd, 4, 5);
    // Decoded, the file has no DSTI, so six top-level chunks remain.
    ASSERT_EQ(p.top.size(), 6u);
    EXPECT_EQ(p.payload(p.inside(p.top[1]).at(2)).substr(0, 4), "DSD ");
    EXPECT_EQ(p.top[2].id, "DSD ");
    EXPECT_EQ(p.payload(p.top[2]), source);

    const std::vector<std::string> dsfNames = filesIn(dir.file("dsf"));
    // Sorted names put track 2 second.
    ASSERT_EQ(dsfNames.size(), 2u);
    checkDsf(dir.file("dsf/" + dsfNames[1]), source, 2);

    // libavcodec decodes the same PCM from the DSF as from the DST-DSDIFF.
    const AvFileInfo fromDsf = avRead(dir.file("dsf/" + dsfNames[1]), true);
    const AvFileInfo fromDst = avRead(dir.file("dst/02.dff"), true);
    ASSERT_FALSE(fromDst.pcm.empty());
    // The loop below indexes fromDsf up to fromDst's length, so fromDsf must be at least that
    // long.
    ASSERT_GE(fromDsf.pcm.size(), fromDst.pcm.size());
    // The two decoders start their DSD-to-PCM filters from different states; after the
    // filter's length the PCM must be identical.
    constexpr std::ptrdiff_t settle = 2 * 16;
    // The PCM is interleaved for two channels, so 32 values are 16 per channel. Only the last
    // mismatching index is kept, and it must fall before 32.
    std::ptrdiff_t last = -1;
    for (std::size_t i = 0; i < fromDst.pcm.size(); ++i)
        if (fromDst.pcm[i] != fromDsf.pcm[i])
            last = static_cast<std::ptrdiff_t>(i);
    EXPECT_LT(last, settle) << "of " << fromDst.pcm.size();
}

TEST(Extract, EveryFrameGoesToTheTrackOfItsSectorsWhateverItsTimeCodeSays)
{
    // Small DST frames at a track's end share a sector with the next track's first frame; a track
    // made only of small frames even starts in the same sector as the next one.
    struct Layout {
        const char* what;
        std::vector<int> frames;                 // per track
        std::vector<std::vector<bool>> small;    // which DST frames of each track are small; none: plain DSD
        bool sameStartSector;
        bool severalStartsOfTheLaterTrackShared;   // in a sector two tracks share
    } layouts[] = {
        {"plain DSD tracks of 80 frames", {80, 80, 80}, {}, false, false},
        {"track 2 ends with three small frames", {4, 4, 4}, {{}, {false, true, true, true}, {}}, false, false},
        {"tracks of small frames starting in three sectors in a row", {8, 9, 7},
         {std::vector<bool>(8, true), std::vector<bool>(9, true), std::vector<bool>(7, true)}, false, true},
        {"track 2 is two small frames", {4, 2, 4}, {{}, {true, true}, {}}, true, true},
    };
    // The time code of a frame (its number in the area), given the first frame of each track.
    using TimeCodes = std::function<std::uint32_t(std::uint32_t, const std::vector<std::uint32_t>&)>;
    const auto asTheTrackTimesSay = [](std::uint32_t f, const std::vector<std::uint32_t>&) { return f; };
    // With firsts 0, 4, 6, restarting codes turn frame 5 into 1, since 4 is the largest first at
    // or below it. The mid-track fault zeroes frames 5 and 6.
    const struct {
        const char* what;
        TimeCodes time;
        bool counting;     // the codes count on across tracks, off from the track times
        bool noTrackTimes = false;   // the area's track times zeroed
    } faults[] = {
        {"time codes as the track times say", asTheTrackTimesSay, false},
        {"time codes running 30 frames ahead", [](std::uint32_t f, const auto&) { return f + 30; }, true},
        {"time codes restarting on every track",
         [](std::uint32_t f, const auto& firsts) { return f - *(std::upper_bound(firsts.begin(), firsts.end(), f) - 1); },
         false},
        {"a mid-track frame and the last track's first reading 0",
         [](std::uint32_t f, const auto& firsts) { return f == firsts[1] + 1 || f == firsts.back() ? 0 : f; }, false},
        {"no usable track times", asTheTrackTimesSay, true, true},
    };
    for (const Layout& layout : layouts) {
        // Plain layouts keep the stereo disc's own frames and only change the frame counts below;
        // DST layouts encode one frame per counted frame.
        DstDisc dst = layout.small.empty() ? DstDisc{si::stereoDisc(), {}} : dstDisc(layout.frames);
        std::vector<std::uint32_t> firsts;
        std::uint32_t total = 0;
        for (std::size_t k = 0; k < layout.frames.size(); ++k) {
            // firsts holds each track's first frame: counts 4, 2, 4 give 0, 4, 6 and a total of
            // 10.
            firsts.push_back(total);
            total += static_cast<std::uint32_t>(layout.frames[k]);
            dst.disc.twoChannel->tracks[k].frameCount = layout.frames[k];
            // A small frame is 40 + f bytes of one letter that differs per track and frame (k = 1,
            // f = 2: 42 bytes of 'M'), so frameNumbers finds each frame in exactly one place.
            for (std::size_t f = 0; f < (layout.small.empty() ? 0 : layout.small[k].size()); ++f)
                if (layout.small[k][f])
                    dst.disc.twoChannel->tracks[k].frames[f] = std::string(40 + f, static_cast<char>('A' + 10 * k + f));
        }
        for (const auto& fault : faults) {
            // Only time codes can find a track that lies within one sector (without track times
            // such a track is refused).
            if (layout.sameStartSector && (fault.noTrackTimes || fault.time(firsts.back(), firsts) != firsts.back()))
                continue;
            // Where several frames of the later track begin in the sector two tracks share, and
            // their codes count on, nothing tells which of them begins it: the sector's last does,
            // and each frame still goes to one file.
            const bool byTrack = !(layout.severalStartsOfTheLaterTrackShared && fault.counting);
            const std::string what = std::string(layout.what) + ", " + fault.what;
            TempDir dir;
            dst.disc.twoChannel->frameTime = [&](std::uint32_t f) { return fault.time(f, firsts); };
            si::Image img = si::build(dst.disc);
            // Zeroing the track-times sector after its first 8 bytes leaves the area without
            // usable track times.
            if (fault.noTrackTimes)
                img.patch(img.twoChannel.trackTimes, 8, std::string(si::kSectorSize - 8, '\0'));
            const std::string iso = dir.file("disc.iso");
            img.write(iso);
            // Guards the layout itself: tracks 2 and 3 must begin in one sector exactly when the
            // layout says so.
            ASSERT_EQ(img.twoChannel.trackStart[1] == img.twoChannel.trackStart[2], layout.sameStartSector) << what;

            // The driver's messages are captured so that a failing check can print them.
            testing::internal::CaptureStderr();
            // The per-track run and the edit-master run read the same image.
            const DriverRun tracks = runDriver(isodsd_mount_main, {"isodsd", "2", "t", "n", iso, dir.file("out")});
            DriverRun master;
            {
                const ScopedChdir in(dir.path());
                master = runDriver(isodsd_mount_main, {"isodsd", "2", "e", "n", iso, "", "", "Master"});
            }
            const std::string messages = testing::internal::GetCapturedStderr();
            EXPECT_EQ(tracks.result, 0) << what << messages;
            EXPECT_EQ(master.result, 0) << what << messages;
            EXPECT_TRUE(reached100(tracks)) << what;

            std::vector<long> all;
            for (std::size_t k = 0; k < layout.frames.size(); ++k) {
                char name[32];
                std::snprintf(name, sizeof name, "out/%02zu.dff", k + 1);
                const std::vector<long> numbers = frameNumbers(dir.file(name), img.twoChannel);
                // Where frames in the shared sector cannot be told apart, only the joined list
                // below is checked.
                if (byTrack) {
                    EXPECT_EQ(numbers, numbersFrom(firsts[k], img.twoChannel.trackFrames[k])) << what << ": track " << k + 1;
                }
                all.insert(all.end(), numbers.begin(), numbers.end());
            }
            // Joined in track order, the files must hold every frame of the area once and in
            // order.
            EXPECT_EQ(all, numbersFrom(0, total)) << what;
            // The edit master must hold all the frames as well.
            EXPECT_EQ(frameNumbers(dir.file("Master.dff"), img.twoChannel), numbersFrom(0, total)) << what;
        }
    }
}

TEST(Extract, FramesThatCannotBeWrittenFailTheRunAndAreNamedPerFile)
{
    // Track 2's second frame loses a packet in the middle, so the next frame begins before it is
    // whole; the last track's last frame loses its last packet, so the area ends before it is.
    TempDir dir;
    si::Disc disc = si::stereoDisc();
    for (si::Track& t : disc.twoChannel->tracks)
        t.frameCount = 4;
    si::Image img = si::build(disc);
    const si::AreaLayout& area = img.twoChannel;
    // Tracks of 4 frames make frame 5 the second frame of track 2.
    const std::uint32_t broken = sectorOfFrame(img, area, 5);
    // The sector two after the start of frame 5, and the area's second-to-last sector, each lose
    // packet 0.
    for (std::uint32_t s : {broken + 2, area.dataEnd - 1}) {
        // Packet 0 of the sector, a piece of the frame, is no longer audio.
        const auto flags = static_cast<unsigned char>(img.bytes[s * si::kSectorSize + 1]);
        // Packet 0 must not start a frame, so the cut falls in the middle of one.
        ASSERT_EQ(flags & 0x80, 0);
        img.patchByte(s, 1, static_cast<std::uint8_t>(flags & ~0x38));
    }
    const std::string iso = dir.file("disc.iso");
    img.write(iso);

    testing::internal::CaptureStderr();
    const DriverRun tracks = runDriver(isodsd_mount_main, {"isodsd", "2", "t", "n", iso, dir.file("out")});
    DriverRun master;
    {
        const ScopedChdir in(dir.path());
        master = runDriver(isodsd_mount_main, {"isodsd", "2", "e", "n", iso, "", "", "Master"});
    }
    const std::string messages = testing::internal::GetCapturedStderr();

    // Both runs report failure even though they keep what they could read.
    EXPECT_EQ(tracks.result, -1);
    EXPECT_EQ(master.result, -1);
    // Named in track time, counted against the frames each track declares.
    EXPECT_NE(messages.find("\n1 of 4 frames of " + dir.file("out/02.dff") + " were lost: track 2: 00:00:00.01 to 00:00:00.02 "
                            "incomplete\n"), std::string::npos) << messages;
    // The area's last sector holds no packets, which ends the last frame unfinished.
    EXPECT_NE(messages.find("\n1 of 4 frames of " + dir.file("out/03.dff") + " were lost: track 3: 00:00:00.03 to 00:00:00.04 "
                            "incomplete\n"), std::string::npos) << messages;
    EXPECT_NE(messages.find("\n2 of 12 frames of Master.dff were lost: track 2: 00:00:00.01 to 00:00:00.02 incomplete, "
                            "track 3: 00:00:00.03 to 00:00:00.04 incomplete\n"), std::string::npos)
        << messages;
    // Track 1 lost nothing, so no message names its file.
    EXPECT_EQ(messages.find("01.dff"), std::string::npos) << messages;

    // What could be read is kept, every other frame in its place.
    EXPECT_EQ(frameNumbers(dir.file("out/01.dff"), area), numbersFrom(0, 4));
    // Frame 5 is missing and the frames after it keep their places.
    EXPECT_EQ(frameNumbers(dir.file("out/02.dff"), area), (std::vector<long>{4, 6, 7}));
    EXPECT_EQ(frameNumbers(dir.file("out/03.dff"), area), numbersFrom(8, 3));
    // The master lacks frames 5 and 11, 2 of its 12.
    EXPECT_EQ(frameNumbers(dir.file("Master.dff"), area), (std::vector<long>{0, 1, 2, 3, 4, 6, 7, 8, 9, 10}));
}

TEST(Extract, StaleTemporariesOfEarlierRunsAreSwept)
{
    TempDir dir;
    const std::string iso = image(dir, si::stereoDisc());
    const std::string out = dir.file("out");
    std::filesystem::create_directory(out);
    struct Case {
        const char* name;
        bool swept;
    } cases[] = {
        {".02.dff.vorn-partial-Ab12Cd", true},
        {".Other Album.dsf.vorn-partial-x0Y9zQ", true},
        {".held.dff.vorn-partial-Zz9999", false},   // still being written: locked below
        {".song.dsf.backup", false},                // the user's own hidden files
        {".02.dff.Old001", false},
        {".02.dff.Ab12Cd", false},                  // another program's temporary
        {"02.dff.vorn-partial-Ab12Cd", false},      // not hidden
        {".02.dff.vorn-partial-Ab12", false},       // not a temporary's suffix
    };
    // Each entry is a file of stale bytes.
    for (const Case& c : cases)
        writeFile(out + "/" + c.name, "stale");
    // An exclusive flock marks one temporary as still in use; the sweep must leave it.
    const int held = open((out + "/.held.dff.vorn-partial-Zz9999").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    runDriver(isodsd_mount_main, {"isodsd", "2", "t", "n", iso, out});
    // The lock ends when the descriptor closes, after the run.
    close(held);
    // Only hidden names ending in .vorn-partial- and six characters are swept, and only when no
    // other process holds them locked; every other name stays.
    for (const Case& c : cases)
        EXPECT_NE(std::filesystem::exists(out + "/" + c.name), c.swept) << c.name;
    // The sweep does not stop the run from writing its tracks.
    EXPECT_TRUE(std::filesystem::exists(out + "/02.dff"));
}

TEST(Extract, TrackListsSelectTracks)
{
    TempDir dir;
    si::Disc disc = si::stereoDisc();
    // A fourth track is added so that a list can leave some tracks out.
    disc.twoChannel->tracks.push_back(si::track("Finale", "Vienna Orchestra"));
    const std::string iso = image(dir, disc);
    struct Case {
        const char* list;
        std::vector<std::string> files;
    } cases[] = {
        {"2, 4", {"02.dff", "04.dff"}},
        {"0", {"01.dff", "02.dff", "03.dff", "04.dff"}},
        {"258", {"02.dff"}},
        {"-1 x", {"01.dff", "02.dff", "03.dff", "04.dff"}},
        {"3,3", {"03.dff"}},
    };
    // Each list writes to its own folder.
    int n = 0;
    for (const Case& c : cases) {
        const std::string out = dir.file("out" + std::to_string(n++));
        // "0" and "-1 x" give every track, "258" gives track 2, and the repeated "3,3" gives only
        // one file.
        runDriver(isodsd_mount_main, {"isodsd", "2", "t", "n", iso, out, c.list});
        EXPECT_EQ(filesIn(out), c.files) << c.list;
    }
    // A later run without a list extracts every track again.
    runDriver(isodsd_mount_main, {"isodsd", "2", "t", "n", iso, dir.file("all")});
    EXPECT_EQ(filesIn(dir.file("all")).size(), 4u);
}

TEST(Extract, TracksAbove99KeepTheirNumbers)
{
    TempDir dir;
    si::Disc disc = si::stereoDisc();
    disc.twoChannel->tracks.clear();
    // 101 one-frame tracks without texts, so names fall back to the album title.
    for (int k = 0; k < 101; ++k)
        disc.twoChannel->tracks.push_back(si::track({}, {}, 1));
    const std::string iso = image(dir, disc);
    runDriver(isodsd_mount_main, {"isodsd", "2", "p", "n", iso, dir.file("out")});
    const auto names = filesIn(dir.file("out"));
    ASSERT_EQ(names.size(), 101u);
    // Numbers past 99 are written in full.
    EXPECT_NE(std::find(names.begin(), names.end(), "100. Symphonies.dff"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "101. Symphonies.dff"), names.end());
}

TEST(Extract, CancelDuringTheSecondOfThreeTracks)
{
    TempDir dir;
    si::Disc disc = si::stereoDisc();
    disc.twoChannel->tracks[1].frameCount = 150;   // more than one block of 512 sectors
    const std::string iso = image(dir, disc);
    const std::string out = dir.file("out");

    // The entry is called directly so that the callback can cancel from inside a report.
    std::vector<char> info(66112);
    std::vector<std::string> args = {"isodsd", "2", "t", "n", iso, out};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    struct Seen {
        bool reached100 = false;
        std::uint32_t lastTrack = 0;
    } seen;
    isodsd_mount_main(
        static_cast<int>(argv.size()), argv.data(), info.data(),
        [](std::uint32_t* current, std::uint32_t*, std::uint32_t*, std::uint32_t*, std::uint32_t*,
           std::uint32_t* total, void* userdata) {
            auto* s = static_cast<Seen*>(userdata);
            s->lastTrack = *current;
            s->reached100 = s->reached100 || *total == 100;
            // Any report for track 2 cancels the run.
            if (*current == 2)
                isodsd_mount_cancel();
        },
        &seen);
    // The last report is for track 2, none reaches 100 percent, and the unfinished track 2 leaves
    // no file.
    EXPECT_EQ(seen.lastTrack, 2u);
    EXPECT_FALSE(seen.reached100);
    EXPECT_EQ(filesIn(out), std::vector<std::string>{"01.dff"});
}

TEST(Extract, MultichannelOnlyDiscGivesItsAreaForTheTwoChannelChoice)
{
    TempDir dir;
    si::Disc disc = si::stereoDisc();
    // Only a multichannel area exists, and the choice 2 must fall back to it.
    disc.twoChannel.reset();
    disc.multichannel = si::multichannelArea();
    si::Image img;
    const std::string iso = image(dir, disc, &img);
    runDriver(isodsd_mount_main, {"isodsd", "2", "s", "n", iso, dir.file("out")});
    const auto names = filesIn(dir.file("out"));
    // The default multichannel area has two tracks.
    ASSERT_EQ(names.size(), 2u);
    const std::string f = checkDsf(dir.file("out/" + names[0]), trackData(img.multichannel, 0), 6);
    EXPECT_EQ(le(f, 48, 4), 7u);   // 5.1 channels
    EXPECT_EQ(avRead(dir.file("out/" + names[0]), false).channels, 6);
}

TEST(Extract, UnreadableImageWritesNothingAndReportsNothing)
{
    TempDir dir;
    // 600 zeroed sectors of 2048 bytes, an image without a readable disc structure.
    writeFile(dir.file("bad.iso"), std::string(600 * 2048, '\0'));
    testing::internal::CaptureStderr();
    const DriverRun query = runDriver(isodsd_mount_main, {"isodsd", "2", "P", "n", dir.file("bad.iso")});
    const DriverRun run = runDriver(isodsd_mount_main, {"isodsd", "2", "s", "n", dir.file("bad.iso"), dir.file("o")});
    testing::internal::GetCapturedStderr();
    // The query writes no info, and the extraction neither reports progress nor creates its output
    // folder.
    EXPECT_TRUE(query.info.empty());
    EXPECT_TRUE(run.progress.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("o")));
}

TEST(Extract, DiscInformationQueryFillsTheBuffer)
{
    TempDir dir;
    const std::string iso = image(dir, si::stereoDisc());
    // The query prints the area count to stdout and writes the disc's details into the info
    // buffer.
    testing::internal::CaptureStdout();
    const DriverRun run = runDriver(isodsd_mount_main, {"isodsd", "2", "P", "n", iso});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nArea count: 1\n");
    EXPECT_NE(run.info.find("\"tracks\": 3,"), std::string::npos);
    EXPECT_TRUE(run.progress.empty());
}

TEST(Extract, AFullDiskFailsTheFileAndNeverReports100)
{
    TempDir dir;
    si::Disc disc = si::stereoDisc();
    // 40 frames x 4704 bytes x 2 channels = 376320 bytes.
    disc.twoChannel->tracks[1].frameCount = 40;   // about 380 KB, over the limit below
    const std::string iso = image(dir, disc);

    // The old limit is kept so it can be restored after the run.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past the limit fails instead of ending the process.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // A limit of 200 KiB lets tracks 1 and 3 through and stops track 2.
    small.rlim_cur = 200 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStderr();
    const DriverRun run = runDriver(isodsd_mount_main, {"isodsd", "2", "t", "n", iso, dir.file("out")});
    const std::string messages = testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    // Track 2's file is removed, and the run never reports 100 percent.
    EXPECT_EQ(filesIn(dir.file("out")), (std::vector<std::string>{"01.dff", "03.dff"})) << messages;
    EXPECT_FALSE(reached100(run));
}

TEST(Extract, BothInstancesRunAtOnceAndAQueryRunsBesideAnExtraction)
{
    TempDir dir;
    si::Disc disc = si::stereoDisc();
    disc.twoChannel->tracks[0].frameCount = 200;
    si::Image img;
    const std::string iso = image(dir, disc, &img);
    // Each thread gets its own DriverRun and its own folder; the query writes no files.
    DriverRun mount, extract, query;
    std::thread a([&] { mount = runDriver(isodsd_mount_main, {"isodsd", "2", "t", "n", iso, dir.file("m")}); });
    std::thread b([&] { extract = runDriver(isodsd_extract_main, {"isodsd", "2", "s", "n", iso, dir.file("e")}); });
    std::thread c([&] { query = runDriver(isodsd_mount_main, {"isodsd", "2", "P", "n", iso}); });
    a.join();
    b.join();
    c.join();
    EXPECT_TRUE(reached100(mount));
    EXPECT_TRUE(reached100(extract));
    EXPECT_NE(query.info.find("\"tracks\": 3,"), std::string::npos);
    EXPECT_TRUE(query.progress.empty());
    EXPECT_EQ(filesIn(dir.file("m")).size(), 3u);
    EXPECT_EQ(filesIn(dir.file("e")).size(), 3u);
    const std::string f = readFile(dir.file("m/01.dff"));
    const std::string data = trackData(img.twoChannel, 0);
    // The sound data of 01.dff begins at 144: 16 for FRM8 and its form type, 16 for FVER, 100 for
    // PROP and 12 for the DSD chunk header.
    EXPECT_TRUE(f.compare(144, data.size(), data) == 0);
}

TEST(Extract, SixProgressValues)
{
    TempDir dir;
    si::Disc disc = si::stereoDisc();
    disc.twoChannel->tracks[0].frameCount = 200;   // two blocks
    si::Image img;
    const std::string iso = image(dir, disc, &img);
    const DriverRun run = runDriver(isodsd_mount_main, {"isodsd", "2", "t", "n", iso, dir.file("out")});
    const si::AreaLayout& a = img.twoChannel;
    // Sector counts include both ends, so a sector two tracks share counts for each of them.
    const std::uint32_t item = a.trackStart[1] - a.dataStart + 1;
    const std::uint32_t total = (a.trackStart[1] - a.dataStart + 1) + (a.trackStart[2] - a.trackStart[1] + 1) +
                                (a.dataEnd - a.trackStart[2] + 1);
    ASSERT_GE(run.progress.size(), 4u);
    const Progress& p = run.progress[0];   // after the first block of 512 sectors
    EXPECT_EQ(p.current, 1u);
    EXPECT_EQ(p.count, 3u);
    EXPECT_EQ(p.itemMibDone, 1u);
    // Percentages are integer divisions: 512 sectors done out of item.
    EXPECT_EQ(p.itemPercent, 512u * 100 / item);
    // One MiB done is 512 sectors x 2048 bytes, and itemMib truncates the track's size to whole
    // MiB.
    EXPECT_EQ(p.itemMib, static_cast<std::uint32_t>(item * 2048.0 / 1048576.0));
    EXPECT_EQ(p.totalPercent, 512u * 100 / total);
    const Progress& end = run.progress[1];   // track 1 complete
    EXPECT_EQ(end.itemPercent, 100u);
    EXPECT_EQ(end.totalPercent, item * 100 / total);
    EXPECT_EQ(run.progress.back().totalPercent, 100u);
    // Four reports: one in the middle of track 1, one at its end, and one each for tracks 2 and 3.
    EXPECT_EQ(run.progress.size(), 4u);
}

TEST(Extract, DiscTextsNeverLeaveTheOutputFolder)
{
    TempDir dir;
    si::Disc disc = si::stereoDisc();
    // The track and album texts hold .. and slashes.
    disc.twoChannel->tracks = {si::track("../../evil", "..", 1), si::track("..", "", 1)};
    disc.texts[0] = "../up";   // album title
    disc.texts[1] = "..";      // album artist
    const std::string iso = image(dir, disc);
    std::filesystem::create_directory(dir.file("work"));
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.file("work"));
    runDriver(isodsd_mount_main, {"isodsd", "2", "p", "n", iso});   // no folder: the album's
    std::filesystem::current_path(cwd);
    const auto folders = filesIn(dir.file("work"));
    // The album folder is made from "../up" without leaving work.
    ASSERT_EQ(folders, std::vector<std::string>{"up"});
    // The file names hold no slash, so none of them resolves to a parent folder.
    EXPECT_EQ(filesIn(dir.file("work/up")), (std::vector<std::string>{"01. .. .. evil.dff", "02. .. up.dff"}));
    // Nothing appears next to work.
    EXPECT_EQ(filesIn(dir.path().string()), (std::vector<std::string>{"disc.iso", "work"}));
}
