/*
 * Reads tags, artwork and stream facts of audio files through libavformat and writes them into the
 * shared playlist rows. A pass runs on a detached thread that keeps the reader alive. It walks the
 * list by file path in rounds until no unseen path remains, reads each file outside the list's
 * lock, then replaces every row of that path under the lock. CUE sheets and SACD images take their
 * own routes, and absent files are gathered in missing_. After the pass, the main queue runs
 * updateTable to mark missing files, sort or redraw, and rebuild the genre list.
 */
#include "core/HVMetaPaser.h"

#include "core/FileTags.h"
#include "core/HVCueParser.h"
#include "core/HVGlobalData.h"
#include "core/LeadingInteger.h"
#include "core/ParsedMetaDic.h"
#include "core/PlaylistEntry.h"
#include "core/SampleRateLabel.h"
#include "core/ScaledDuration.h"
#include "core/StreamInfo.h"
#include "core/StreamOpen.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/AsciiCase.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <thread>
#include <unordered_set>

namespace {

using nlohmann::json;

std::string extensionOf(const std::string& path)
{
    return platform::asciiLower(platform::fs::pathExtension(path));
}

bool isPlaylistFile(const std::string& path)
{
    static const char* const kPlaylists[] = {"vnl", "m3u", "m3u8", "pls", "xspf", "plt"};
    const std::string ext = extensionOf(path);
    // The extension is lower-cased first, so "M3U" also matches.
    return std::any_of(std::begin(kPlaylists), std::end(kPlaylists), [&](const char* e) { return ext == e; });
}

// The leading integer of a number or a text ("3/12" gives 3), 0 when there is none.
long intValue(const json& value)
{
    // A number is truncated toward zero: 3.9 gives 3.
    if (value.is_number())
        return static_cast<long>(value.get<double>());
    if (!value.is_string())
        return 0;
    return static_cast<long>(leadingInteger(value.get_ref<const std::string&>()));
}

// intValue of the row's value under the key; 0 when there is none.
long intValue(const PlaylistRow& row, const char* key)
{
    // A stored number wins over text under the same key.
    if (const auto number = row.number(key))
        return static_cast<long>(*number);
    const std::string* text = row.text(key);
    return text ? static_cast<long>(leadingInteger(*text)) : 0;
}

std::string twoDigits(long v)
{
    char text[24];
    // "%02ld" pads to two digits: 3 gives "03", 12 stays "12"; 24 bytes hold any long.
    std::snprintf(text, sizeof text, "%02ld", v);
    return text;
}

std::string textOr(const json& d, const char* key, const std::string& fallback)
{
    const auto it = d.find(key);
    // A key that is present but holds no string also gives the fallback.
    return it != d.end() && it->is_string() ? it->get<std::string>() : fallback;
}

std::string trimmed(const std::string& s)
{
    const char* blanks = " \t\n\r";
    const std::size_t b = s.find_first_not_of(blanks);
    if (b == std::string::npos)
        return "";
    // Blank-only text gives empty text; otherwise the span between the first and last non-blank
    // characters is kept, so " Abba " gives "Abba".
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

// DSF/DSDIFF ID3 texts into the dictionary; true when at least one was stored.
bool readDsdTags(const std::string& path, const std::string& ext, json& meta, bool needArtwork,
                 std::vector<std::uint8_t>& art)
{
    std::optional<DsdTagTexts> tags = readDsdTagTexts(path, ext);
    if (!tags)
        return false;
    // The picture is kept even when there are no texts. getAudioInfo then also reads container
    // artwork, which replaces it only when one is found.
    if (needArtwork && !tags->picture.empty())
        art = std::move(tags->picture);
    if (tags->texts.empty())
        return false;
    json found = json::object();
    for (const auto& [key, text] : tags->texts)
        found[key] = text;
    // meta is replaced, not merged, and only when at least one text was found.
    meta = std::move(found);
    return true;
}

// Container tags under their lower-cased keys; of a value with several lines the last counts.
void readContainerTags(const AVFormatContext* ctx, const std::string& path, json& meta)
{
    // Lower-casing puts differently cased tag names on one key; a later tag of the same name
    // overwrites an earlier one.
    forEachContainerTag(ctx, path, [&](const ContainerTagPiece& tag) { meta[platform::asciiLower(tag.name)] = tag.text; });
}

// The artwork: the cover of the file's own tag (fileTagCover), else the first packet of
// the file when it belongs to the first video stream.
void readArtwork(AVFormatContext* ctx, const std::string& path, std::vector<std::uint8_t>& art)
{
    if (const std::optional<std::string> cover = fileTagCover(ctx, path)) {
        art.assign(cover->begin(), cover->end());
        return;
    }
    int video = -1;
    // The loop stops at the first video stream, because video is then no longer negative.
    for (unsigned i = 0; i < ctx->nb_streams && video < 0; ++i)
        if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            video = static_cast<int>(i);
    if (video < 0)
        return;
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    // Only one packet is read; if the file's first packet belongs to another stream, no artwork is
    // taken.
    if (packet && av_read_frame(ctx, packet.get()) >= 0 && packet->stream_index == video) {
        platform::log("Extract artwork...");
        art.assign(packet->data, packet->data + packet->size);
    }
}

// Puts make(old row) in the row's place; a null result leaves it as it was.
template <class Make>
void replaceWith(HVRow& old, Make&& make)
{
    // make gets the row as JSON; cueRow returns null to leave an already filled row alone.
    json row = make(old->toJson());
    if (!row.is_null())
        old = makeRow(std::move(row));
}

template <class Make>
void replaceRow(std::size_t index, Make&& make)
{
    HVGlobalData::theGlobalData().playList()->modify([&](HVRows& rows) {
        // The index is checked under the lock because the list may have shrunk since the caller
        // chose it; an index past the end does nothing.
        if (index < rows.size())
            replaceWith(rows[index], make);
    });
}

// Every row of the file, wherever an edit (a sort, a move, a removal) has put it meanwhile.
template <class Make>
void replaceRowsOf(const std::string& path, Make&& make)
{
    HVGlobalData::theGlobalData().playList()->modify([&](HVRows& rows) {
        // A file listed several times gets all of its rows rebuilt from the same read.
        for (HVRow& row : rows)
            if (row->textOr(PlaylistEntry::filepath, "") == path)
                replaceWith(row, make);
    });
}

// The files of the list's rows not met yet, in list order; each is added to `met`.
std::vector<std::string> unmetPaths(const HVRowsRef& list, std::unordered_set<std::string>& met)
{
    return list->read([&](const HVRows& rows) {
        std::vector<std::string> paths;
        for (const HVRow& row : rows)
            if (std::string path = row->textOr(PlaylistEntry::filepath, ""); met.insert(path).second)
                paths.push_back(std::move(path));
        return paths;
    });
}

// Only id, filepath and type survive; every other field is rebuilt by the caller, and fields it
// does not set are dropped.
json baseRow(const json& old)
{
    json row = json::object();
    for (const char* key : {PlaylistEntry::id, PlaylistEntry::filepath, PlaylistEntry::type})
        if (old.contains(key))
            row[key] = old[key];
    return row;
}

json rowFromMeta(const json& old, const std::optional<json>& d)
{
    const json meta = d.value_or(json::object());
    json row = baseRow(old);
    const auto duration = meta.find(ParsedMetaDic::duration);
    // A missing or non-numeric duration gives time 0.
    row[PlaylistEntry::time] = duration != meta.end() && duration->is_number() ? duration->get<double>() : 0.0;

    const std::string name = platform::fs::deletingPathExtension(platform::fs::lastPathComponent(textOr(old, PlaylistEntry::filepath, "")));
    // Without a title tag, the file name without its extension stands in. An empty title becomes a
    // single space, so hasTitle is false.
    std::string title = textOr(meta, ParsedMetaDic::title, name);
    const bool hasTitle = !title.empty();
    if (!hasTitle)
        title = " ";
    row[PlaylistEntry::title] = title;
    std::string artist = textOr(meta, ParsedMetaDic::artist, "");
    if (!meta.contains(ParsedMetaDic::artist))
        artist = hasTitle ? trimmed(title.substr(0, title.find('-'))) : " ";
    row[PlaylistEntry::artist] = artist;
    row[PlaylistEntry::album] = textOr(meta, ParsedMetaDic::album, "");
    for (const char* key : {PlaylistEntry::disc, PlaylistEntry::track})
        row[key] = meta.contains(key) ? twoDigits(intValue(meta[key])) : "";
    row[PlaylistEntry::format] = textOr(meta, ParsedMetaDic::sample_bit, "");
    row[PlaylistEntry::rate] = textOr(meta, ParsedMetaDic::sample_rate, "");
    // Genre is copied only when present, whatever its JSON type; otherwise the new row has none.
    if (meta.contains(ParsedMetaDic::genre))
        row[PlaylistEntry::genre] = meta[ParsedMetaDic::genre];
    return row;
}

json cueRow(const json& old, const std::string& title, const std::string& artist)
{
    // A nonzero time means the row was already filled, so null is returned and the row stays as it
    // is.
    if (intValue(old.value(PlaylistEntry::time, json(0))) != 0)
        return nullptr;
    json row = baseRow(old);
    row[PlaylistEntry::artist] = artist;
    row[PlaylistEntry::title] = title;
    for (const char* key : {PlaylistEntry::disc, PlaylistEntry::track})
        row[key] = old.contains(key) ? twoDigits(intValue(old[key])) : "";
    row[PlaylistEntry::time] = 0;
    row[PlaylistEntry::format] = textOr(old, PlaylistEntry::format, "");
    row[PlaylistEntry::rate] = textOr(old, PlaylistEntry::rate, "");
    return row;
}

std::mutex& queryMutex()
{
    // Allocated once and never destroyed, so a detached pass thread can still lock it while
    // statics are torn down at exit.
    static std::mutex* m = new std::mutex;
    return *m;
}

HVMetaPaser::DiscInfoQuery& discInfoQuery()
{
    static auto* q = new HVMetaPaser::DiscInfoQuery;
    return *q;
}

} // namespace

std::shared_ptr<HVMetaPaser> HVMetaPaser::create()
{
    // Plain new because the constructor is private; shared ownership is required for
    // shared_from_this in start.
    return std::shared_ptr<HVMetaPaser>(new HVMetaPaser);
}

std::mutex& HVMetaPaser::passMutex()
{
    static std::mutex* m = new std::mutex;
    return *m;
}

void HVMetaPaser::setDiscInfoQuery(DiscInfoQuery query)
{
    // Swapped under queryMutex because a pass thread copies the query at the same time.
    std::lock_guard lock(queryMutex());
    discInfoQuery() = std::move(query);
}

void HVMetaPaser::doBackgroundUpdate(std::shared_ptr<IPlayerWindow> controller)
{
    const std::size_t rows = HVGlobalData::theGlobalData().playList()->size();
    platform::log("doBackgroundUpdate playlist cnt : " + std::to_string(rows));
    // An empty list starts no thread.
    if (rows > 0)
        start(std::move(controller));
}

void HVMetaPaser::doBackgroundCheckAndUpdateIfNeed(std::shared_ptr<IPlayerWindow> controller)
{
    const HVRowsRef list = HVGlobalData::theGlobalData().playList();
    const bool needed = list->read([](const HVRows& rows) {
        return std::any_of(rows.begin(), rows.end(), [](const HVRow& entry) {
            std::string type = entry->textOr(PlaylistEntry::type, "");
            std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::toupper(c); });
            // Type is compared upper-cased; a CUE row with time 0, or with no time at all, has not
            // been read yet.
            return type == "CUE" && intValue(*entry, PlaylistEntry::time) == 0;
        });
    });
    if (!needed)
        return;
    platform::log("doBackgroundCheckAndUpdateIfNeed playlist cnt : " + std::to_string(list->size()));
    start(std::move(controller));
}

void HVMetaPaser::start(std::shared_ptr<IPlayerWindow> controller)
{
    // Stored before the thread starts; updateTable reads it later on the main thread.
    playerWindowController_ = std::move(controller);
    // The lambda holds shared_from_this, so the reader outlives its caller until updateLoop has
    // posted updateTable and that call has run.
    std::thread([self = shared_from_this()] { self->updateLoop(); }).detach();
}

namespace {

// Reads one file and fills every row of it; false when the file is absent (its rows are left
// as they are).
bool fillRowsOf(const std::string& path)
{
    // Only music files by extension; playlist files and stream addresses are not opened.
    if (!HVGlobalData::checkValidMusicFile(path) || isPlaylistFile(path) || isStreamAddress(path))
        return true;
    // Only a music file that does not exist counts as absent; files skipped above report present.
    if (!platform::fs::exists(path))
        return false;
    const std::string ext = extensionOf(path);
    if (ext == "cue") {
        HVCueParser parser;
        parser.doPaseAlbumTitle(path);
        const std::string title = parser.cdAlbum().value_or(""), artist = parser.cdAlbumArtist().value_or("");
        // A CUE sheet yields only album title and performer; cueRow leaves rows that already have
        // a time.
        replaceRowsOf(path, [&](const json& old) { return cueRow(old, title, artist); });
    } else if (ext == "iso") {
        HVMetaPaser::DiscInfoQuery query;
        {
            std::lock_guard lock(queryMutex());
            // The query is copied under the lock and called without it, so a slow disc read never
            // blocks setDiscInfoQuery.
            query = discInfoQuery();
        }
        // Without an installed query or an object result, ISO rows are left as they are.
        const std::optional<json> disc = query ? query(path) : std::nullopt;
        if (disc && disc->is_object())
            replaceRowsOf(path, [&](const json& old) {
                json updated = old;
                if (disc->contains("artist") && (*disc)["artist"].is_string())
                    updated[PlaylistEntry::artist] = (*disc)["artist"];
                if (disc->contains("album") && (*disc)["album"].is_string())
                    updated[PlaylistEntry::title] = (*disc)["album"];
                return updated;
            });
    } else {
        json meta = json::object();
        std::vector<std::uint8_t> art;
        const long result = HVMetaPaser::getAudioInfo(path, meta, false, art);
        // A failed read (negative result) still rebuilds the rows, from the file name alone.
        const std::optional<json> d = result == 0 ? std::optional<json>(meta) : std::nullopt;
        replaceRowsOf(path, [&](const json& old) { return rowFromMeta(old, d); });
    }
    return true;
}

} // namespace

void HVMetaPaser::updateLoop()
{
    const HVRowsRef list = HVGlobalData::theGlobalData().playList();
    platform::log("play list count : " + std::to_string(list->size()));
    if (list->empty())
        return;
    {
        std::lock_guard pass(passMutex());
        // The pass follows files, not places: rows an edit moved are still filled, and rows
        // added meanwhile are taken in the next round.
        std::unordered_set<std::string> met;
        // The list is locked only while unmetPaths scans it. The loop ends when a scan finds no
        // new path, so paths added during a round are read in the next one.
        for (std::vector<std::string> round = unmetPaths(list, met); !round.empty(); round = unmetPaths(list, met))
            for (const std::string& path : round)
                if (!fillRowsOf(path))
                    missing_.push_back(path);
        platform::log("Metadata pass done: " + std::to_string(met.size()) + " files, " +
                      std::to_string(missing_.size()) + " absent");
    }
    const auto self = shared_from_this();
    // Posted after the pass mutex is released; self keeps the reader alive until updateTable runs.
    platform::mainQueue().post([self] { self->updateTable(); });
}

void HVMetaPaser::updateTable()
{
    if (!playerWindowController_)
        return;
    if (!missing_.empty())
        playerWindowController_->markMissingFiles(missing_);
    // playlistSort 1 sorts by album, 2 by track; any other value only redraws. The genre list is
    // rebuilt in every case.
    const int sort = HVGlobalData::theGlobalData().playlistSort();
    if (sort == 1)
        playerWindowController_->sortPlaylistByAlbum();
    else if (sort == 2)
        playerWindowController_->sortPlaylistByTrack();
    else
        playerWindowController_->refreshPlaylistTable();
    playerWindowController_->refreshGenreList();
}

long HVMetaPaser::getAudioInfo(const std::string& path, json& metaDic, bool needAtrwork, std::vector<std::uint8_t>& artWorkData)
{
    const bool stream = isStreamAddress(path);
    // Network support is set up only for stream addresses, and the guard undoes it on every
    // return, including early failures.
    if (stream)
        avformat_network_init();
    struct NetworkGuard {
        bool on;
        ~NetworkGuard()
        {
            if (on)
                avformat_network_deinit();
        }
    } network{stream};

    // Each file's read is bounded as a stream's open is: a mount that answers a byte at a time
    // cannot hold this pass and every later one.
    InputWatch watch;
    watch.startOpen();
    InputContext ctx;
    // An open failure returns its negative code with metaDic and artWorkData untouched.
    if (const int r = openProbedInput(ctx, path, watch); r < 0)
        return r;

    json meta = json::object();
    const std::string ext = extensionOf(path);
    bool dsdFound = false;
    // When a DSD file yields ID3 texts, the container's tags and artwork are skipped.
    if (ext == "dsf" || ext == "dff")
        dsdFound = readDsdTags(path, ext, meta, needAtrwork, artWorkData);
    if (needAtrwork && !dsdFound)
        readArtwork(ctx.get(), path, artWorkData);
    if (!dsdFound)
        readContainerTags(ctx.get(), path, meta);

    meta[ParsedMetaDic::bitrate] = static_cast<std::int64_t>(ctx->bit_rate);
    if (ctx->iformat->long_name)
        meta[ParsedMetaDic::codec] = ctx->iformat->long_name;
    const int audio = firstAudioStream(ctx.get());
    if (audio >= 0) {
        const AVCodecParameters* par = ctx->streams[audio]->codecpar;
        // Any sample size other than 16 bits is labelled "24Bit".
        meta[ParsedMetaDic::sample_bit] = HVGlobalData::getSampleBitFormFormat(par->format) == 16 ? "16Bit" : "24Bit";
        meta[ParsedMetaDic::sample_rate] = sampleRateLabel(par->sample_rate);
    }
    // An unknown length is 0, not a huge negative number.
    double duration = ctx->duration == AV_NOPTS_VALUE || ctx->duration < 0 ? 0.0 : static_cast<double>(ctx->duration / 1000000);
    if ((ext == "m4a" || ext == "mp4") && hasScaledDuration(ctx.get(), audio))
        duration /= kAltTimeBase;
    meta[ParsedMetaDic::duration] = duration;
    // metaDic is written only here, on success.
    metaDic = std::move(meta);
    return 0;
}

void HVMetaPaser::updatePlaylist(const std::optional<json>& metaDic, std::size_t playlistIndex)
{
    // Unlike the pass, which matches rows by path, this targets one index; an index past the end
    // is ignored.
    replaceRow(playlistIndex, [&](const json& old) { return rowFromMeta(old, metaDic); });
}

void HVMetaPaser::updatePlaylistTitle(const std::string& title, const std::string& artist, std::size_t playlistIndex)
{
    // cueRow leaves the row unchanged when its time is nonzero.
    replaceRow(playlistIndex, [&](const json& old) { return cueRow(old, title, artist); });
}
