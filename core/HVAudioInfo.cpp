// getAudioInfo of HVAudioDecoder: tags and artwork for display, and the output plan
// (OutputPlan.h) of one file with its filter chain.

#include "core/FileTags.h"
#include "core/HVAudioDecoder.h"
#include "core/HVGlobalData.h"
#include "core/OutputPlan.h"
#include "core/PlayingMetaDic.h"
#include "core/SampleRateLabel.h"
#include "core/ScaledDuration.h"
#include "core/StreamInfo.h"
#include "core/StreamOpen.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/AsciiCase.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace {

// Q given to the low shelf and to each peaking band in buildChain.
constexpr float kChainQ = 4.0f;
// Centre frequency handed to the low shelf in buildChain, whose gain is then set to 0.
constexpr float kShelfFrequency = 140.0f;

bool containsNoCase(const std::string& text, std::string_view word)
{
    // Only the text is upper-cased, so the word must be given in upper case: containsNoCase("Album
    // Artist", "ARTIST") is true, while a lower-case word never matches.
    return platform::asciiUpper(text).find(word) != std::string::npos;
}

// Whether a tag's name names an identifier ("MUSICBRAINZ_ARTISTID", "MusicBrainz/Artist Id"):
// its letters end in "ID". Such a value is no name to show.
bool namesAnIdentifier(const std::string& key)
{
    // Keeps only the letters after upper-casing, so "MusicBrainz/Artist Id" becomes
    // "MUSICBRAINZARTISTID" and ends in "ID"; digits, spaces and punctuation play no part.
    std::string letters;
    for (const char c : platform::asciiUpper(key))
        if (c >= 'A' && c <= 'Z')
            letters += c;
    return letters.ends_with("ID");
}

// The DSD file's own ID3 tag as PlayingMetaDic entries (upper-case keys); the artwork and the
// title, artist and album for the title line. Found when at least one entry was stored.
bool readDsdTags(const std::string& path, const std::string& ext, nlohmann::json& meta, std::vector<std::uint8_t>& art,
                 std::string& title, std::string& artist, std::string& album)
{
    std::optional<DsdTagTexts> tags = readDsdTagTexts(path, ext);
    // No tag, or a tag without texts, leaves meta, art and the title parts as the caller had them.
    if (!tags || tags->texts.empty())
        return false;
    // Entries go into a fresh object that replaces meta whole; two keys that differ only in case
    // end as one entry holding the later text.
    nlohmann::json found = nlohmann::json::object();
    for (const auto& [key, text] : tags->texts)
        found[platform::asciiUpper(key)] = text;
    meta = std::move(found);
    title = meta.value(PlayingMetaDic::TITLE, "");
    artist = meta.value(PlayingMetaDic::ARTIST, "");
    album = meta.value(PlayingMetaDic::ALBUM, "");
    // Without a picture the caller's artwork is left as it was.
    if (!tags->picture.empty()) {
        platform::log("================>" + std::to_string(tags->picture.size()));
        art = std::move(tags->picture);
    }
    return true;
}

// The container's tags into meta, the lyrics text, and the title, artist and album.
void readContainerTags(const AVFormatContext* ctx, const std::string& path, nlohmann::json& meta, std::string& lyrics,
                       std::string& title, std::string& artist, std::string& album)
{
    forEachContainerTag(ctx, path, [&](const ContainerTagPiece& tag) {
        // Latin-1 names are upper-cased and others lower-cased, so one tag name can be stored
        // under two spellings; the checks below upper-case the key again.
        const std::string key = tag.latin1 ? platform::asciiUpper(tag.name) : platform::asciiLower(tag.name);
        // A lyrics piece containing a newline replaces what was gathered so far; single-line
        // pieces are appended one per line. Lyrics never enter meta.
        if (containsNoCase(key, "LYRICS")) {
            if (tag.text.find('\n') != std::string::npos)
                lyrics = tag.text;
            else
                lyrics += tag.text + "\n";
            return;
        }
        // A later piece with the same key overwrites the earlier text.
        meta[key] = tag.text;
        // Identifier tags stay in meta but never fill the title line.
        if (namesAnIdentifier(key))
            return;
        // Checked in this order, so "ALBUM_ARTIST" fills the artist and "ALBUM TITLE" fills the
        // title; only a key with neither word fills the album.
        if (containsNoCase(key, "ARTIST"))
            artist = tag.text;
        else if (containsNoCase(key, "TITLE"))
            title = tag.text;
        else if (containsNoCase(key, "ALBUM"))
            album = tag.text;
    });
    // The tag listing below is added only to lyrics that exist.
    if (lyrics.empty())
        return;
    lyrics += "\n\n____________________________\n\n";
    // Each remaining tag becomes a line such as "ALBUM ARTIST : value", in meta's key order, with
    // non-string values written as JSON.
    for (const auto& [key, value] : meta.items()) {
        const std::string k = platform::asciiUpper(key);
        if (k == "GN_EXTDATA" || k == "TITLE" || k == "ARTIST")
            continue;
        std::string label = k;
        std::replace(label.begin(), label.end(), '_', ' ');
        lyrics += label + " : " + (value.is_string() ? value.get<std::string>() : value.dump()) + "\n";
    }
}

} // namespace

void HVAudioDecoder::buildChain(float fs)
{
    const HVGlobalData& g = HVGlobalData::theGlobalData();
    // The filters are made before the decoder's lock is taken, so the lock is held only for the
    // swap.
    auto lsf = std::make_unique<VornLowShelvingFilter>(fs);
    lsf->setCenterFrequency(kShelfFrequency);
    lsf->setQ(kChainQ);
    lsf->setG(0.0f);
    std::array<std::unique_ptr<VornPeakingEQFilter>, kBandCount> peq;
    // Both arrays are read for kBandCount entries each; the gains are read once here, so a later
    // gain change reaches the chain only through a rebuild.
    const float* bands = g.eqBand();
    const std::atomic<float>* gains = g.eqGain();
    for (int i = 0; i < kBandCount; ++i) {
        peq[i] = std::make_unique<VornPeakingEQFilter>(fs);
        peq[i]->setQ(kChainQ);
        peq[i]->setCenterFrequency(bands[i]);
        peq[i]->setG(gains[i].load(std::memory_order_relaxed));
    }
    // A refill may be using the old chain: swap under the decoder's lock.
    std::lock_guard lock(mutex_);
    // A fresh VornDSP is made alongside the new filters.
    DSP_ = std::make_unique<VornDSP>();
    LSF_ = std::move(lsf);
    PEQ_ = std::move(peq);
}

void HVAudioDecoder::chooseOutput(int sourceRate)
{
    HVGlobalData& g = HVGlobalData::theGlobalData();
    // Depends on the DSD, WMA and Audio CD flags already set for this file, as well as on the
    // source rate.
    const OutputPlan plan =
        ::outputPlan(outputSettings(g), OutputSource{sourceRate, isDSDFormat_.load(), isWMAFormat_.load(), isAudioCD_.load()});
    {
        // Stored under the decoder's lock before anything is published.
        std::lock_guard lock(mutex_);
        plan_ = plan;
    }
    // Published for what the window shows; the decoder reads only its own plan.
    g.setOutSampleRateValue(plan.rate);
    g.setHvBufferSize(plan.bufferSize);
    g.setHvOutBufferSize(plan.outBufferSize);
    // The chain runs after upsampling: with a multiplier of 2 and a 44100 Hz source it is built
    // for 88200 Hz.
    if (plan.chain)
        buildChain(static_cast<float>(plan.upSampleRate) * static_cast<float>(sourceRate));
    platform::NotificationCenter::defaultCenter().post(platform::notification::outformat);
    platform::log("### Codec hvBufferSize=" + std::to_string(plan.bufferSize) +
                  ", hvOutBufferSize=" + std::to_string(plan.outBufferSize));
    platform::log("### Codec outSampleRate=" + std::to_string(g.outSampleRate()) +
                  ", outSampleRateValue=" + std::to_string(plan.rate));
    // Set last, so whoever waits for the ready mark finds the plan and the chain in place.
    setIsCodecReady(true);
}

long HVAudioDecoder::getAudioInfo(const std::string& path, nlohmann::json& metaDic, std::vector<std::uint8_t>& artWorkData)
{
    HVGlobalData& g = HVGlobalData::theGlobalData();
    // No file system here hides extensions.
    isAudioCD_ = false;
    std::string lyrics, title, artist, album;
    // The shown lyrics and title line are cleared first, so a failed open leaves them empty.
    g.setLyrics("");
    g.setMusicTitle("");

    // The extension without its dot, lower-cased: "Song.DSF" gives "dsf", a path without an
    // extension gives "".
    const std::string ext = platform::asciiLower(std::filesystem::path(path).extension().string().substr(
        std::filesystem::path(path).has_extension() ? 1 : 0));
    bool tagsFound = false;
    nlohmann::json meta = nlohmann::json::object();
    std::vector<std::uint8_t> art;
    bool artDone = false;
    // DSD is known by extension here; this method only ever sets the flag, and tries the file's
    // own ID3 tag before the container's tags.
    if (ext == "dsf" || ext == "dff") {
        isDSDFormat_ = true;
        tagsFound = readDsdTags(path, ext, meta, art, title, artist, album);
    }

    InputWatch watch;  // the whole read of the tags is bounded for a stream
    InputContext ctx;
    // A negative result of the open is returned as is, with nothing stored in the decoder.
    if (const int r = openProbedInput(ctx, path, watch); r < 0)
        return r;
    // The first video stream, if any, is taken to carry the embedded picture.
    int videoIndex = -1;
    for (unsigned i = 0; i < ctx->nb_streams && videoIndex < 0; ++i)
        if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            videoIndex = static_cast<int>(i);

    long answer = 0;
    if (!tagsFound) {
        // Only the first packet is read: when it belongs to the video stream its bytes become the
        // artwork. answer keeps this read's result, which the method returns.
        AVPacket* packet = av_packet_alloc();
        answer = av_read_frame(ctx.get(), packet);
        if (answer >= 0 && packet->stream_index == videoIndex && videoIndex >= 0) {
            art.assign(packet->data, packet->data + packet->size);
            artDone = true;
        }
        av_packet_free(&packet);
        // A cover found in the file's tags takes precedence over the packet picture.
        if (const std::optional<std::string> cover = fileTagCover(ctx.get(), path)) {
            art.assign(cover->begin(), cover->end());
            artDone = true;
        }
        readContainerTags(ctx.get(), path, meta, lyrics, title, artist, album);
        g.setLyrics(lyrics);
    }
    // Built even from empty parts, giving " - " and a line break.
    g.setMusicTitle(title + " - " + artist + "\n" + album);

    // The stream the decoder plays decides the rate and the duration scale, whatever comes
    // first in the file.
    const int audioIndex = firstAudioStream(ctx.get());
    // Only ever set here; a file without a scaled duration leaves the mark as it was.
    if (hasScaledDuration(ctx.get(), audioIndex))
        mAltTimeBase_ = true;
    meta[PlayingMetaDic::bitrate] = ctx->bit_rate;
    if (ctx->iformat->long_name)
        meta[PlayingMetaDic::codec] = ctx->iformat->long_name;

    if (audioIndex >= 0) {
        const AVCodecParameters* par = ctx->streams[audioIndex]->codecpar;
        // A 16-bit source is labelled "16Bit" and every other sample size "24Bit".
        meta[PlayingMetaDic::sample_bit] = HVGlobalData::getSampleBitFormFormat(par->format) == 16 ? "16Bit" : "24Bit";
        meta[PlayingMetaDic::sample_rate] = sampleRateLabel(par->sample_rate);
    }

    // The caller gets copies; the originals then move into the decoder under its lock.
    metaDic = meta;
    artWorkData = art;
    {
        std::lock_guard lock(mutex_);
        mMetaDic_ = std::move(meta);
        mArtWork_ = std::move(art);
        mArtWorkDone_ = artDone;
    }
    platform::log("==> " + std::to_string(g.outSampleRate()) + ", " + std::to_string(g.outSampleRateValue()) + ", " +
                  std::to_string(g.outSampleRateSaved()));
    // DSD files whose own tag gave entries return 0 without a packet having been read.
    return tagsFound ? 0 : answer;
}
