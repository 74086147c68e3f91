// Real-world files converted through the converter's jobs to every format it offers, each
// output read back with libavformat/libavcodec.
#include "Converter/encoder/ConvertFormat.h"
#include "Converter/encoder/HVAVEncoder.h"
#include "Converter/encoder/HVConverterJobs.h"
#include "core/ConvertListEntry.h"
#include "platform/foundation/MainQueue.h"
#include "tests/support/AudioProbe.h"
#include "tests/converter/ConverterJobsFixture.h"
#include "tests/converter/MatroskaSource.h"
#include "tests/support/AvFixture.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TagFixtures.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <map>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

namespace fs = std::filesystem;
using namespace vorn::test;
using Builder = converter::ConvertFormat::Builder;

namespace {

struct Decoded {
    int64_t frames = 0;
    int rate = 0;
};

Decoded decoded(const std::string& path)
{
    Decoded d;
    forEachDecodedFrame(path, [&](const AVFrame& f) {
        d.frames += f.nb_samples;
        d.rate = f.sample_rate;
    });
    return d;
}

struct Tags {
    std::string title, artist, album, track;
};

// The container's tags, then the first audio stream's for the fields it left empty (Ogg keeps
// its comments on the stream).
Tags sourceTags(const std::string& path)
{
    Tags t;
    AVFormatContext* c = nullptr;
    if (avformat_open_input(&c, path.c_str(), nullptr, nullptr) < 0)
        return t;
    avformat_find_stream_info(c, nullptr);
    const int s = av_find_best_stream(c, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const auto tag = [&](const char* key) {
        const AVDictionaryEntry* e = av_dict_get(c->metadata, key, nullptr, 0);
        if (!e && s >= 0)
            e = av_dict_get(c->streams[s]->metadata, key, nullptr, 0);
        return e ? std::string(e->value) : std::string();
    };
    t = {tag("title"), tag("artist"), tag("album"), tag("track")};
    avformat_close_input(&c);
    return t;
}

// "02/10" and "2/10" name the same track: MPEG-4 keeps the numbers, not the text.
std::string trackNumbers(const std::string& track)
{
    std::string out;
    bool leading = true;
    for (const char c : track) {
        if (c == '/') {
            out += c;
            leading = true;
        } else if (!(leading && c == '0')) {
            out += c;
            leading = false;
        }
    }
    return out;
}

bool isDsd(const std::string& path)
{
    const std::string e = fs::path(path).extension().string();
    return e == ".dsf" || e == ".dff";
}

struct Source {
    const char* name;
    const char* real;  // a shared real file, else written as `spec` describes
    AvSpec spec;
    bool convertible = true;
};
void PrintTo(const Source& s, std::ostream* os) { *os << s.name; }

AvSpec tagged(const char* format, const char* codec)
{
    AvSpec s;
    s.format = format;
    s.codec = codec;
    s.pcm.frames = 30000;
    s.tags = {{"title", "Nächte in 서울"}, {"artist", "Sigur Rós"}, {"album", "Ágætis byrjun"}, {"track", "03/09"}};
    return s;
}

const Source kSources[] = {
    {"silence-44-s.flac", "silence-44-s.flac", {}},
    {"no-tags.flac", "no-tags.flac", {}},
    {"silence-44-s.mp3", "silence-44-s.mp3", {}},
    {"id3v22-test.mp3", "id3v22-test.mp3", {}},
    {"no-tags.mp3", "no-tags.mp3", {}},
    {"has-tags.m4a", "has-tags.m4a", {}},
    {"no-tags.m4a", "no-tags.m4a", {}},
    {"alac.m4a", "alac.m4a", {}},
    {"silence-44-s.wv", "silence-44-s.wv", {}},
    {"mac-399.ape", "mac-399.ape", {}},
    {"multipagecomment.ogg", "multipagecomment.ogg", {}},
    {"silence-1.wma", "silence-1.wma", {}},
    {"48k-2ch-s16-silence.aif", "48k-2ch-s16-silence.aif", {}},
    {"with-id3.aif", "with-id3.aif", {}},
    {"silence-2s-PCM-44100-16-ID3v23.wav", "silence-2s-PCM-44100-16-ID3v23.wav", {}},
    {"5644800-2ch-s01-silence.dsf", "5644800-2ch-s01-silence.dsf", {}},
    {"5644800-2ch-s01-silence.dff", "5644800-2ch-s01-silence.dff", {}},
    {"tagged.ogg", nullptr, tagged("ogg", "libvorbis")},
    {"tagged.mp3", nullptr, tagged("mp3", "libmp3lame")},
    // Undecodable frames; DSF files whose data holds no sample.
    {"flac_application.flac", "flac_application.flac", {}, false},
    {"with-id3.dsf", "with-id3.dsf", {}, false},
    {"without-id3.dsf", "without-id3.dsf", {}, false},
};

// Real files and files written from a description through the converter's jobs.
class RealJobsTest : public ConverterJobsTest {
protected:
    // The shared real file, or one generated from the case's description; empty when skipped.
    std::string sourceFile(const Source& s)
    {
        if (!s.real) {
            const std::string path = dir.file(s.name);
            writeAvFile(path, s.spec);
            return path;
        }
        const std::string path = realFixture(s.real);
        if (!fs::exists(path))
            return {};
        return path;
    }
    struct NamingTags {
        std::string artist, album, title;
    };
    // Converts the list's only row to `format` into `folder`, the output named by its tags
    // ("<artist>-<album>-<title>"), and checks that the one output, whose path is set in `output`,
    // has that name and carries the three tags.
    void convertNamedByTags(const converter::ConvertFormat& format, const std::string& folder, const NamingTags& tags,
                            std::string& output);
};

class RealConversion : public RealJobsTest, public testing::WithParamInterface<Source> {
protected:
    std::string source;

    void SetUp() override
    {
        RealJobsTest::SetUp();
        source = sourceFile(GetParam());
        if (source.empty())
            GTEST_SKIP() << "shared fixture missing: " << GetParam().real;
        globals.convertList()->append({{ConvertListEntry::source, source}});
    }
};

} // namespace

TEST_P(RealConversion, EveryFormatDecodesWithTheSourcesLengthTagsAndCover)
{
    const Decoded original = decoded(source);
    const Tags tags = sourceTags(source);
    const int covers = std::min(probe(source).attachedPictures, 1);
    const bool wholeSamples = !decodedPcm(source).samples.empty();
    int n = 0;
    for (const converter::ConvertFormat& format : converter::convertFormats()) {
        SCOPED_TRACE(format.label);
        HVConverterChoices choices;
        choices.format = format.label;
        choices.outputFolder = out + "/" + std::to_string(n++);
        const std::optional<int> status = convert(choices);
        if (!GetParam().convertible) {
            EXPECT_EQ(status, HVConverterJobs::kFailed);
            EXPECT_TRUE(filesIn(choices.outputFolder).empty());
            continue;
        }
        ASSERT_EQ(status, HVConverterJobs::kDone);
        const std::string output =
            choices.outputFolder + "/" + fs::path(source).stem().string() + "." + format.extension;
        ASSERT_EQ(filesIn(choices.outputFolder), std::vector<std::string>{fs::path(output).filename().string()});
        const Probe written = probe(output);
        ASSERT_TRUE(written.opened);

        // MP3 keeps the source's rate (a DSD source goes through 48 kHz), AAC is made at 48 kHz,
        // the others at the rate label's 44.1 kHz.
        const int rate = format.builder == Builder::Mp3 ? (isDsd(source) ? 48000 : original.rate)
                       : format.builder == Builder::Aac ? 48000
                                                        : 44100;
        EXPECT_EQ(written.sampleRate, rate);
        const int64_t frames = av_rescale_rnd(original.frames, rate, original.rate, AV_ROUND_UP);
        if (format.builder != Builder::Aac) {
            // The AAC decoder gives whole frames.
            EXPECT_EQ(decoded(output).frames, frames);
        }
        if (format.extension == std::string("m4a")) {
            // The time line starts with the first sample and, through the edit list, ends with
            // the last (without the AAC encoder's priming and padding).
            EXPECT_EQ(containerStart(output), 0);
            EXPECT_EQ(containerLength(output), frames);
        }
        const bool lossless = format.builder != Builder::Mp3 && format.builder != Builder::Aac;
        if (lossless && wholeSamples && original.rate == 44100) {
            EXPECT_EQ(pcmDifference(decodedPcm(output), decodedPcm(source)), "");
        }

        EXPECT_EQ(written.title, tags.title);
        EXPECT_EQ(written.artist, tags.artist);
        EXPECT_EQ(written.album, tags.album);
        EXPECT_EQ(trackNumbers(written.track), trackNumbers(tags.track));
        const bool carriesCover = format.builder != Builder::WavPack && format.builder != Builder::Wav;
        EXPECT_EQ(written.attachedPictures, carriesCover ? covers : 0);
    }
    EXPECT_TRUE(tempFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(Sources, RealConversion, testing::ValuesIn(kSources), [](const auto& info) {
    std::string n = info.param.name;
    std::replace_if(n.begin(), n.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return n;
});

// Every tag of an Ogg file sits on its stream: a FLAC output carries them all, also when the
// file has no title, artist, album or track (the written file with genre, date and comment, and
// the real file's two long comments).
TEST_F(RealJobsTest, OggStreamTagsReachTheOutput)
{
    AvSpec spec = tagged("ogg", "libvorbis");
    spec.tags = {{"genre", "Ambient"}, {"date", "1999"}, {"comment", "Recorded live"}};
    const Source sources[] = {{"only-genre-date-comment.ogg", nullptr, spec}, {"multipagecomment.ogg", "multipagecomment.ogg", {}}};
    const auto flac = std::find_if(converter::convertFormats().begin(), converter::convertFormats().end(),
                                   [](const converter::ConvertFormat& f) { return f.builder == Builder::Flac; });
    ASSERT_NE(flac, converter::convertFormats().end());
    // The tags that count: all but the encoder's name, which each writer sets anew.
    const auto tagsOf = [](const AVDictionary* dictionary) {
        std::map<std::string, std::string> tags;
        const AVDictionaryEntry* e = nullptr;
        while ((e = av_dict_get(dictionary, "", e, AV_DICT_IGNORE_SUFFIX)))
            if (std::string(e->key) != "encoder")
                tags[e->key] = e->value;
        return tags;
    };
    int n = 0;
    for (const Source& s : sources) {
        SCOPED_TRACE(s.name);
        // The written file is tested in a clone without the shared files too.
        const std::optional<std::string> real = s.real ? realFixtureIfPresent(s.real) : std::nullopt;
        if (s.real && !real) {
            std::cout << "shared fixture missing: " << s.real << "\n";
            continue;
        }
        const std::string source = real ? *real : sourceFile(s);
        globals.convertList()->clear();
        globals.convertList()->append({{ConvertListEntry::source, source}});
        HVConverterChoices choices;
        choices.format = flac->label;
        choices.outputFolder = out + "/" + std::to_string(n++);
        ASSERT_EQ(convert(choices), HVConverterJobs::kDone);
        const std::string output = choices.outputFolder + "/" + fs::path(source).stem().string() + ".flac";

        std::map<std::string, std::string> wanted, written;
        AVFormatContext* c = nullptr;
        ASSERT_GE(avformat_open_input(&c, source.c_str(), nullptr, nullptr), 0);
        avformat_find_stream_info(c, nullptr);
        wanted = tagsOf(c->streams[av_find_best_stream(c, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)]->metadata);
        avformat_close_input(&c);
        ASSERT_GE(avformat_open_input(&c, output.c_str(), nullptr, nullptr), 0);
        written = tagsOf(c->metadata);
        avformat_close_input(&c);
        const auto keys = [](const std::map<std::string, std::string>& tags) {
            std::string names;
            for (const auto& [key, value] : tags)
                names += key + "(" + std::to_string(value.size()) + " bytes) ";
            return names;
        };
        EXPECT_GE(wanted.size(), 2u);
        EXPECT_TRUE(written == wanted) << "written: " << keys(written) << "\nwanted: " << keys(wanted);
    }
}

TEST_F(RealJobsTest, OutputNamesFollowTheTags)
{
    const struct {
        Source source;
        int64_t fileType;
        const char* name;
    } cases[] = {
        {{"id3v22-test.mp3", "id3v22-test.mp3", {}}, 3, "Anais Mitchell-Hymns for the Exiled-cosmic american.flac"},
        {{"wav", "silence-2s-PCM-44100-16-ID3v23.wav", {}}, 1, "piman, jzig-Silence.flac"},
        {{"silence-44-s.wv", "silence-44-s.wv", {}}, 2, "Quod Libet Test Data-Silence.flac"},
        {{"has-tags.m4a", "has-tags.m4a", {}}, 1, "has-tags.flac"}, // no title
        {{"tagged.ogg", nullptr, tagged("ogg", "libvorbis")}, 1, "Sigur Rós-Nächte in 서울.flac"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = sourceFile(c.source);
        if (source.empty())
            GTEST_SKIP() << "shared fixture missing: " << c.source.real;
        globals.convertList()->clear();
        globals.convertList()->append({{ConvertListEntry::source, source}});
        HVConverterChoices choices;
        choices.format = "FLAC(Low Compression)";
        choices.fileType = c.fileType;
        choices.outputFolder = out + "/" + std::to_string(n++);
        EXPECT_EQ(convert(choices), HVConverterJobs::kDone);
        EXPECT_EQ(filesIn(choices.outputFolder), std::vector<std::string>{c.name});
    }
}

namespace {

// Every value the output's container holds under the key.
std::vector<std::string> containerTags(const std::string& path, const char* key)
{
    std::vector<std::string> values;
    AVFormatContext* c = nullptr;
    if (avformat_open_input(&c, path.c_str(), nullptr, nullptr) < 0)
        return values;
    for (const AVDictionaryEntry* e = nullptr; (e = av_dict_get(c->metadata, key, e, 0));)
        values.emplace_back(e->value);
    avformat_close_input(&c);
    return values;
}

// The widths of a file's attached pictures.
std::vector<int> coverWidths(const std::string& path)
{
    std::vector<int> widths;
    AVFormatContext* c = nullptr;
    if (avformat_open_input(&c, path.c_str(), nullptr, nullptr) < 0)
        return widths;
    if (avformat_find_stream_info(c, nullptr) >= 0)
        for (unsigned i = 0; i < c->nb_streams; ++i)
            if (c->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)
                widths.push_back(c->streams[i]->codecpar->width);
    avformat_close_input(&c);
    return widths;
}

// A DSDIFF file whose edited-master information (DIIN) names the title and artist, which
// libavformat reads, and with the given tag after the container.
std::string dffWithDiin(const std::string& title, const std::string& artist, const std::string& after)
{
    const auto be = [](std::string& out, uint64_t value, int bytes) {
        for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
            out.push_back(static_cast<char>(value >> shift));
    };
    const auto text = [&](const char* id, const std::string& value) {
        std::string chunk = id;
        be(chunk, 4 + value.size(), 8);
        be(chunk, value.size(), 4);
        chunk += value;
        if (value.size() % 2)
            chunk.push_back('\0');
        return chunk;
    };
    const std::string body = text("DIAR", artist) + text("DITI", title);
    std::string diin = "DIIN";
    be(diin, body.size(), 8);
    diin += body;
    const DsdSpec spec;
    std::string bytes = dffBytes(spec);
    bytes.insert(bytes.size() - 12 - spec.bytesPerChannel * spec.channels, diin);
    std::string size;
    be(size, bytes.size() - 12, 8);
    bytes.replace(4, 8, size);
    return bytes + after;
}

} // namespace

void RealJobsTest::convertNamedByTags(const converter::ConvertFormat& format, const std::string& folder,
                                      const NamingTags& tags, std::string& output)
{
    HVConverterChoices choices;
    choices.format = format.label;
    choices.fileType = 3;
    choices.outputFolder = folder;
    const std::string name = tags.artist + "-" + tags.album + "-" + tags.title + "." + format.extension;
    ASSERT_EQ(convert(choices), HVConverterJobs::kDone);
    ASSERT_EQ(filesIn(folder), std::vector<std::string>{name});
    output = folder + "/" + name;
    EXPECT_EQ(containerTags(output, "title"), std::vector<std::string>{tags.title});
    EXPECT_EQ(containerTags(output, "artist"), std::vector<std::string>{tags.artist});
    EXPECT_EQ(containerTags(output, "album"), std::vector<std::string>{tags.album});
}

// A DSD file's ID3 tag reaches every output once and names it: a DSF's through libavformat, a
// DSDIFF's, which sits after the FRM8 container or in an "ID3 " chunk of the container or of PROP
// where libavformat does not look, all the same.
// That tag is the one the player shows and the tag editor writes, so it also wins over older
// texts inside the container.
TEST_F(RealJobsTest, DsdTagsAndCoverReachEveryFormatOnce)
{
    const std::string tag =
        id3v2Tag(id3Frame("TIT2", id3TextContent("Quiet Song")) + id3Frame("TPE1", id3TextContent("The Players")) +
                 id3Frame("TALB", id3TextContent("First Album")) + id3Frame("TRCK", id3TextContent("3/9")) +
                 id3Frame("TCON", id3TextContent("Ambient")) +
                 // Longer than a tool argument: the job still runs.
                 id3Frame("TCOP", id3TextContent(std::string(300, 'c'))) +
                 id3Frame("APIC", id3PictureContent("image/png", makePng(16, 16))));
    DsdSpec spec;
    spec.tag = tag;
    DsdSpec inContainer;
    inContainer.innerChunks = dsdiffChunk("ID3 ", tag);
    DsdSpec inProp;
    inProp.propChunks = dsdiffChunk("ID3 ", tag);
    const struct {
        const char* name;
        std::string bytes;
    } sources[] = {{"Song.dsf", dsfBytes(spec)},
                   {"Song.dff", dffBytes(spec)},
                   {"Edited.dff", dffWithDiin("Old Song", "Old Players", tag)},
                   {"Chunk.dff", dffBytes(inContainer)},
                   {"Prop.dff", dffBytes(inProp)}};
    int n = 0;
    for (const auto& s : sources) {
        SCOPED_TRACE(s.name);
        const std::string source = dir.file(s.name);
        writeFile(source, s.bytes);
        globals.convertList()->clear();
        globals.convertList()->append({{ConvertListEntry::source, source}});
        for (const converter::ConvertFormat& format : converter::convertFormats()) {
            SCOPED_TRACE(format.label);
            std::string output;
            ASSERT_NO_FATAL_FAILURE(convertNamedByTags(format, out + "/" + std::to_string(n++),
                                                       {"The Players", "First Album", "Quiet Song"}, output));
            EXPECT_EQ(containerTags(output, "genre"), std::vector<std::string>{"Ambient"});
            EXPECT_EQ(trackNumbers(probe(output).track), "3/9");
            const bool carriesCover = format.builder != Builder::WavPack && format.builder != Builder::Wav;
            EXPECT_EQ(coverWidths(output), carriesCover ? std::vector<int>{16} : std::vector<int>{});
        }
        // The renaming copy takes the same name.
        HVAVEncoder rename(globals);
        rename.setFilenameType(3);
        ASSERT_EQ(rename.getMetaInfo(source), 0);
        const std::string renamed = out + "/renamed-" + std::to_string(n++);
        ASSERT_EQ(rename.convertRename(source, renamed, nullptr), 0);
        EXPECT_EQ(filesIn(renamed), std::vector<std::string>{"The Players-First Album-Quiet Song" +
                                                             fs::path(source).extension().string()});
        EXPECT_EQ(readFile(rename.lastOutputPath()), readFile(source));
    }
    // The older texts are libavformat's.
    EXPECT_EQ(sourceTags(dir.file("Edited.dff")).title, "Old Song");
    EXPECT_TRUE(tempFiles().empty());
}

namespace {

// Every tag of a file's container as libavformat reads it, without what a muxer adds itself.
std::map<std::string, std::string> allTags(const std::string& path)
{
    std::map<std::string, std::string> tags;
    AVFormatContext* c = nullptr;
    if (avformat_open_input(&c, path.c_str(), nullptr, nullptr) < 0)
        return tags;
    for (const AVDictionaryEntry* e = nullptr; (e = av_dict_get(c->metadata, "", e, AV_DICT_IGNORE_SUFFIX));)
        tags[e->key] = e->value;
    avformat_close_input(&c);
    for (const char* added : {"encoder", "major_brand", "minor_version", "compatible_brands"})
        tags.erase(added);
    return tags;
}

// The keys an output format keeps; every other one is dropped by its muxer (nullptr: all).
const std::vector<std::string>* keptKeys(const converter::ConvertFormat& format)
{
    static const std::vector<std::string> mpeg4 = {"title", "artist", "album", "album_artist", "composer", "date",
                                                   "disc", "comment", "genre", "track", "lyrics"};
    static const std::vector<std::string> wav = {"title", "artist", "album", "comment", "date", "genre", "track"};
    switch (format.builder) {
    case Builder::Aac:
    case Builder::Alac:
        return &mpeg4;
    case Builder::Wav:
        return &wav;
    default:
        return nullptr;
    }
}

// The tags of `tags` that an output of the format holds.
std::map<std::string, std::string> keptTags(std::map<std::string, std::string> tags, const converter::ConvertFormat& format)
{
    if (const auto* kept = keptKeys(format))
        std::erase_if(tags, [&](const auto& tag) { return std::find(kept->begin(), kept->end(), tag.first) == kept->end(); });
    return tags;
}

} // namespace

// Every tag of the source that the output's format can hold arrives whole, whatever the job's
// intermediate files: an MP3, a DSF and a DSDIFF (whose tag after its container or in an "ID3 "
// chunk inside it, as mastering tools write it, libavformat does not read: its outputs hold what
// the DSF's do) with album artist, composer, disc, comment, a user text and lyrics longer than any
// tool argument, their lines ended by CR LF.
TEST_F(RealJobsTest, EveryTagReachesEveryFormat)
{
    if (!avcodec_find_encoder_by_name("libmp3lame"))
        GTEST_SKIP() << "no MP3 encoder in this FFmpeg";
    std::string lyrics;
    for (int line = 1; lyrics.size() < 17599; ++line)
        lyrics += "la la la, line " + std::to_string(line) + " = #1; \\ \r\n";
    lyrics.resize(17599);
    const std::string frames =
        richId3Frames("Song", lyrics) + id3Frame("TXXX", std::string("\0MOOD\0calm", 10));
    writeMp3WithTag(dir.file("Rich.mp3"), id3v2Tag(frames), PcmSpec{2, 44100, 16, false, 22050});
    DsdSpec dsd;
    dsd.tag = id3v2Tag(frames);
    writeFile(dir.file("Rich.dsf"), dsfBytes(dsd));
    writeFile(dir.file("Rich.dff"), dffBytes(dsd));
    DsdSpec inner;
    inner.innerChunks = dsdiffChunk("ID3 ", id3v2Tag(frames));
    writeFile(dir.file("Inner.dff"), dffBytes(inner));
    int n = 0;
    for (const char* name : {"Rich.mp3", "Rich.dsf", "Rich.dff", "Inner.dff"}) {
        SCOPED_TRACE(name);
        const std::string source = dir.file(name);
        const std::map<std::string, std::string> tags =
            allTags(fs::path(name).extension() == ".dff" ? dir.file("Rich.dsf") : source);
        ASSERT_EQ(tags.count("composer"), 1u);
        ASSERT_EQ(tags.count("album_artist"), 1u);
        ASSERT_EQ(tags.at("MOOD"), "calm");
        ASSERT_EQ(tags.at("lyrics-eng"), lyrics);
        for (const converter::ConvertFormat& format : converter::convertFormats()) {
            SCOPED_TRACE(format.label);
            const std::string output = convertAlone(source, format, out + "/" + std::to_string(n++));
            ASSERT_FALSE(output.empty());
            std::map<std::string, std::string> expected = tags;
            // ID3 lyrics (USLT, read as "lyrics-<language>") are the MPEG-4 lyrics atom's.
            if (format.builder == Builder::Aac || format.builder == Builder::Alac)
                expected["lyrics"] = tags.at("lyrics-eng");
            expected = keptTags(expected, format);
            std::map<std::string, std::string> written = allTags(output);
            if (written.count("track"))
                written["track"] = trackNumbers(written["track"]);
            if (expected.count("track"))
                expected["track"] = trackNumbers(expected["track"]);
            EXPECT_EQ(written, expected);
        }
    }
}

// A Matroska file whose tags are on its audio track, the container holding only the writer's
// ENCODER: every output takes the track's tags and is named by them.
TEST_F(RealJobsTest, MatroskaTrackTagsReachEveryFormat)
{
    AvSpec spec = matroskaFlac(30000, 16, 1);
    spec.streamTags = {{"title", "Track Title"}, {"ARTIST", "Track Artist"}, {"ALBUM", "Track Album"}};
    const std::string source = dir.file("Tracks.mka");
    writeAvFile(source, spec);
    ASSERT_EQ(containerTags(source, "title"), std::vector<std::string>{});
    globals.convertList()->append({{ConvertListEntry::source, source}});
    int n = 0;
    for (const converter::ConvertFormat& format : converter::convertFormats()) {
        SCOPED_TRACE(format.label);
        std::string output;
        ASSERT_NO_FATAL_FAILURE(convertNamedByTags(format, out + "/" + std::to_string(n++),
                                                   {"Track Artist", "Track Album", "Track Title"}, output));
    }
}

// A DSDIFF tag longer than one argument buffer arrives whole in the output, in ID3v2.3 and in
// ID3v2.4 (whose frame sizes are synchsafe), with the frames after it.
TEST_F(RealJobsTest, LongDsdiffTagsArriveWhole)
{
    std::string title;
    for (int i = 0; i < 83; ++i)
        title += "Ch\xc3\xa2te"; // 415 characters
    int n = 0;
    for (const int version : {3, 4}) {
        SCOPED_TRACE(version);
        DsdSpec spec;
        spec.tag = id3v2Tag(id3Frame("TIT2", id3TextContent(title, version == 4 ? 3 : 1), version)
                                + id3Frame("TPE1", id3TextContent("Band"), version),
                            version);
        const std::string source = dir.file("Long" + std::to_string(version) + ".dff");
        writeFile(source, dffBytes(spec));
        globals.convertList()->clear();
        globals.convertList()->append({{ConvertListEntry::source, source}});
        for (const char* label : {"FLAC(Mid Compression)", "ALAC(m4a)", "AAC 128K(m4a)", "Wave Pack(wv)", "MP3 128K"}) {
            SCOPED_TRACE(label);
            HVConverterChoices choices;
            choices.format = label;
            choices.outputFolder = out + "/" + std::to_string(n++);
            ASSERT_EQ(convert(choices), HVConverterJobs::kDone);
            const auto* format = converter::formatByLabel(label);
            const std::string output = choices.outputFolder + "/" + fs::path(source).stem().string() + "." + format->extension;
            EXPECT_EQ(containerTags(output, "title"), std::vector<std::string>{title});
            EXPECT_EQ(containerTags(output, "artist"), std::vector<std::string>{"Band"});
        }
    }
}

// Sources with more tag texts than an argument vector holds (a DSDIFF with 62 ID3 texts, an MP3
// with 52 frames whose Latin-1 texts the player reads otherwise): every format converts, and every
// text the format keeps arrives, all of them carried in one metadata file.
TEST_F(RealJobsTest, ManyTagTextsReachEveryFormat)
{
    const auto texts = [](int count, const std::string& value) {
        std::string frames = id3Frame("TIT2", id3TextContent("Song")) + id3Frame("TPE1", id3TextContent("Band"));
        for (int i = 1; i <= count; ++i) {
            const std::string key = "NOTE" + std::to_string(100 + i).substr(1);
            frames += id3Frame("TXXX", std::string(1, '\0') + key + std::string(1, '\0') + value + std::to_string(i));
        }
        return id3v2Tag(frames);
    };
    DsdSpec dsd;
    dsd.tag = texts(60, "calm ");
    writeFile(dir.file("Many.dff"), dffBytes(dsd));
    writeFile(dir.file("Many.dsf"), dsfBytes(dsd)); // libavformat reads a DSF's tag: what the outputs hold
    if (avcodec_find_encoder_by_name("libmp3lame"))
        writeMp3WithTag(dir.file("Many.mp3"), texts(50, "caf\xe9 "), PcmSpec{2, 44100, 16, false, 22050});
    int n = 0;
    for (const char* name : {"Many.dff", "Many.mp3"}) {
        SCOPED_TRACE(name);
        const std::string source = dir.file(name);
        if (!fs::exists(source))
            continue;
        const std::map<std::string, std::string> tags = allTags(std::string(name) == "Many.dff" ? dir.file("Many.dsf") : source);
        ASSERT_GE(tags.size(), 52u);
        for (const converter::ConvertFormat& format : converter::convertFormats()) {
            SCOPED_TRACE(format.label);
            const std::string output = convertAlone(source, format, out + "/many" + std::to_string(n++));
            ASSERT_FALSE(output.empty());
            EXPECT_EQ(allTags(output), keptTags(tags, format));
        }
    }
}
