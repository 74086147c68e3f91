/*
 * Runs audio conversion, rename and split jobs by building argument vectors for the in-process
 * driver and running each vector on the driver instance chosen by the object's work slot. The
 * conversion builders reserve an output name through prepareOutput, while convertRename reserves
 * its own and the split builders take a path they are given. Temporary files (cover, WAV, MPEG-4,
 * tag file) go under the temp folder with the slot number in their names. Each job runs one or
 * more vectors through runEncode and ends in finish or releaseOutputPath, which either keeps the
 * reserved output or removes it. Cancellation uses a per-object atomic flag and the driver's own
 * cancel entry; per-slot mutexes keep two runs off one driver instance.
 */
#include "Converter/encoder/HVAVEncoder.h"

#include "Converter/encoder/ConvertFormat.h"
#include "Converter/encoder/MediaCheck.h"
#include "Converter/encoder/OutputName.h"
#include "Converter/encoder/ToolCall.h"
#include "core/HVGlobalData.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/HeldNames.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NamedLocks.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "tagging/flac_tool/HVMetaFlac.h"
#include "tagging/mp4_tool/HVMetaMpegAudio.h"
#include "platform/foundation/AsciiCase.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The entry points of one driver instance. main runs a vector as (encodeIndex_, argc, argv,
// progress). cancel stops a run under way. reset is called before every run, under runMutex_.
struct DriverSlot {
    int32_t (*main)(int32_t, int, char**, av_encoder_progress_fn);
    void (*cancel)();
    void (*reset)();
};

// Work slots 0 to 4, then the splitter's instance.
constexpr std::array<DriverSlot, 6> kSlots = {{
    {av_0_encoder_main, av_0_encoder_cancel, av_0_encoder_reset_cancel},
    {av_1_encoder_main, av_1_encoder_cancel, av_1_encoder_reset_cancel},
    {av_2_encoder_main, av_2_encoder_cancel, av_2_encoder_reset_cancel},
    {av_3_encoder_main, av_3_encoder_cancel, av_3_encoder_reset_cancel},
    {av_4_encoder_main, av_4_encoder_cancel, av_4_encoder_reset_cancel},
    {av_split_encoder_main, av_split_encoder_cancel, av_split_encoder_reset_cancel},
}};
// The table needs exactly one entry past the work slots, for the splitter. cancelEncode loops
// below kSplitterSlot, so the splitter entry must stay last.
static_assert(kSlots.size() == HVAVEncoder::kSplitterSlot + 1);

// One run at a time on each driver instance: an instance's state is not made for two runs.
std::array<std::mutex, kSlots.size()>& instanceLocks()
{
    // A function-local static shared by every HVAVEncoder object. Two jobs given the same
    // workSlot_ therefore wait for each other in runEncode instead of sharing an instance.
    static std::array<std::mutex, kSlots.size()> locks;
    return locks;
}

// Guards the process-wide factory: setMpeg4ArtFactory writes it and writeMpeg4Art reads it,
// possibly from different job threads.
std::mutex& factoryMutex()
{
    static std::mutex m;
    return m;
}

// The default album-art writer: one run of the MPEG-4 tag tool.
class ToolMpeg4ArtWriter final : public HVMpeg4ArtWriter {
public:
    int saveAlbumArt(const std::string& m4aPath, const std::string& artPath, const std::string& outPath) override
    {
        return HVMetaMpegAudio().saveAlbumArt(m4aPath, artPath, outPath);
    }
};

// An empty std::function means "no replacement": writeMpeg4Art then falls back to
// ToolMpeg4ArtWriter.
HVAVEncoder::Mpeg4ArtFactory& mpeg4Factory()
{
    static HVAVEncoder::Mpeg4ArtFactory f;
    return f;
}

// The extension without its dot, e.g. "/m/a.flac" gives "flac". A path with no extension gives "".
std::string extensionOf(const std::string& path)
{
    const std::string ext = fs::path(path).extension().string();
    return ext.empty() ? ext : ext.substr(1);
}

// Case does not matter after asciiUpper, so "x.Dff" counts as DSD. Only the name is checked, not
// the content.
bool isDsd(const std::string& path)
{
    const std::string e = platform::asciiUpper(extensionOf(path));
    return e == "DSF" || e == "DFF";
}

bool isMp3(const std::string& path) { return platform::asciiUpper(extensionOf(path)) == "MP3"; }

// Used to test whether a run actually produced a cover file, since several runs' results are not
// checked.
bool readable(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

// A temporary of this program's own (mode 0600, never through a symbolic link) holding the bytes;
// false, with nothing left, when it could not be written whole.
bool writeTemporary(const std::string& path, std::string_view bytes)
{
    // O_TRUNC empties a leftover file of the same name. O_NOFOLLOW makes the open fail when the
    // path is a symbolic link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    // write may take fewer bytes than asked, so the loop continues from `at`. EINTR retries, while
    // a zero return or any other error ends the loop with ok false.
    for (size_t at = 0; ok && at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        ok = n > 0 || (n < 0 && errno == EINTR);
        at += n > 0 ? size_t(n) : 0;
    }
    // close runs even after a failed write, so the descriptor is never leaked. A failing close
    // also counts as a failure.
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        ::unlink(path.c_str());
    return ok;
}

void removeFile(const std::string& path)
{
    // Callers pass empty paths for "no such temporary" (e.g. no cover, no WAV), so finish can list
    // every temporary without checks. Removal errors are ignored.
    if (path.empty())
        return;
    std::error_code ec;
    fs::remove(path, ec);
}

void postReadonly() { platform::NotificationCenter::defaultCenter().post(platform::notification::readonlyalert); }

} // namespace

// The system sleeper serves pause; tests can swap it with setSleeper.
HVAVEncoder::HVAVEncoder(HVGlobalData& globals) : globals_(globals), sleeper_(platform::systemSleeper()) {}

void HVAVEncoder::setMpeg4ArtFactory(Mpeg4ArtFactory factory)
{
    std::lock_guard<std::mutex> guard(factoryMutex());
    mpeg4Factory() = std::move(factory);
}

int32_t HVAVEncoder::runEncode(const std::vector<std::string>& args, Progress callback,
                               const converter::TagTexts& carriedTexts)
{
    // Checked before anything is written, so a job cancelled between its runs creates no tag file.
    if (isCancel_.load())
        return -1;
    // The carried tags, and a tag value too long for its argument, come from a file: never cut.
    const std::string tagFile = tempPath("tags", "ffmetadata");
    // nullopt means carryLongTags refused the vector. Otherwise its args replace the caller's,
    // with long values moved into fileText for the tag file.
    const std::optional<converter::CarriedTags> carried = converter::carryLongTags(args, tagFile, carriedTexts);
    std::optional<converter::ToolArgv> argv;
    if (carried)
        argv.emplace(carried->args);
    // Both refusals return -1 before the slot lock, so nothing is reset or run.
    if (!argv || !argv->valid()) {
        platform::log("Argument vector refused: more than 100 arguments or an argument too long");
        return -1;
    }
    if (isCancel_.load())
        return -1;
    // 128 bytes is enough for three integers and the fixed text; snprintf cuts anything longer
    // instead of overflowing.
    char line[128];
    std::snprintf(line, sizeof line, "==== idex_work=%lld, encodeIndex=%d, filenameType=%lld",
                  static_cast<long long>(workSlot_), encodeIndex_, static_cast<long long>(filenameType_));
    platform::log(line);
    // Checked only after logging, so the log still shows the bad slot. kSplitterSlot (5) passes,
    // since the table has six entries.
    if (workSlot_ < 0 || workSlot_ >= static_cast<int64_t>(kSlots.size()))
        return -2;
    const DriverSlot& slot = kSlots[static_cast<size_t>(workSlot_)];
    // Held for the whole run, including the tag file's write and removal, so the next run on this
    // instance starts only after this one has cleaned up.
    std::lock_guard<std::mutex> instance(instanceLocks()[static_cast<size_t>(workSlot_)]);
    {
        // running_ and the reset change together under runMutex_, the lock cancelOwnRun takes. A
        // cancel therefore reaches the driver either before the reset, then caught by the flag
        // test below, or after it.
        std::lock_guard<std::mutex> guard(runMutex_);
        running_ = true;
        slot.reset();
    }
    int32_t result = -1;
    // With no long tags there is no file: the test short-circuits and nothing is written or later
    // removed.
    const bool tagsReady = carried->fileText.empty() || writeTemporary(tagFile, carried->fileText);
    if (!tagsReady)
        platform::log("Could not write the tags of the run to " + tagFile);
    // A cancel between the test above and the reset must still stop this run.
    if (tagsReady && !isCancel_.load())
        result = slot.main(encodeIndex_, argv->argc(), argv->argv(), callback);
    // Removed whenever it was meant to exist; when writeTemporary failed it has already unlinked,
    // and removing again is harmless.
    if (!carried->fileText.empty())
        removeFile(tagFile);
    // Cleared under the lock, so a later cancelOwnRun cannot cancel this instance while another
    // object's run holds it.
    std::lock_guard<std::mutex> guard(runMutex_);
    running_ = false;
    return result;
}

// Cancels the instances of slots 0 to 4, including runs started by other objects. Only this
// object's flag is set, so other objects' later runs still go ahead.
void HVAVEncoder::cancelEncode()
{
    isCancel_.store(true);
    for (size_t n = 0; n < static_cast<size_t>(HVAVEncoder::kSplitterSlot); ++n)
        kSlots[n].cancel();
}

void HVAVEncoder::cancelOwnRun()
{
    isCancel_.store(true);
    std::lock_guard<std::mutex> guard(runMutex_);
    // Only while this object's run holds the instance: another job's run is left alone.
    if (running_ && workSlot_ >= 0 && workSlot_ < static_cast<int64_t>(kSlots.size()))
        kSlots[static_cast<size_t>(workSlot_)].cancel();
}

// An existing path that is not a directory is refused and not replaced. A missing folder is
// created along with its parents.
bool HVAVEncoder::checkOutputFolder(const std::string& folder)
{
    std::error_code ec;
    if (fs::exists(folder, ec))
        return fs::is_directory(folder, ec);
    fs::create_directories(folder, ec);
    if (!ec && fs::is_directory(folder, ec))
        return true;
    platform::log("Failed to create directory '" + folder + "'. Error: " + ec.message());
    return false;
}

// Despite the name, true means the folder is writable. A bare file name has an empty parent, so
// "." is tested.
bool HVAVEncoder::checkOutputFolderIsReadonly(const std::string& outputPath) const
{
    std::string folder = fs::path(outputPath).parent_path().string();
    if (folder.empty())
        folder = ".";
    return ::access(folder.c_str(), W_OK) == 0;
}

// The base name depends on filenameType_ and the tags from getMetaInfo, which must run first.
// Example: type 1, artist "A", title "T", path "/m/x.flac" gives base "A-T", reserved in /m with
// the new extension. A missing tag or any other type keeps the source stem ("x").
std::string HVAVEncoder::changeFilenameAndExtention(const std::string& path, const std::string& extention)
{
    if (path.empty())
        return {};
    const fs::path p(path);
    const auto nonEmpty = [](const std::string& s) { return !s.empty(); };
    std::string base;
    if (filenameType_ == 1 && nonEmpty(metaTitle_) && nonEmpty(metaArtist_))
        base = metaArtist_ + "-" + metaTitle_;
    else if (filenameType_ == 2 && nonEmpty(metaTitle_) && nonEmpty(metaAlbum_))
        base = metaAlbum_ + "-" + metaTitle_;
    else if (filenameType_ == 3 && nonEmpty(metaTitle_) && nonEmpty(metaAlbum_) && nonEmpty(metaArtist_))
        base = metaArtist_ + "-" + metaAlbum_ + "-" + metaTitle_;
    else
        base = p.stem().string();
    // Reserved by creating it empty, so that two jobs started together never get the same
    // output; a job that writes nothing removes it.
    return converter::reserveOutputPath(p.parent_path().string(), HVGlobalData::sanitizeFileNameString(base), extention);
}

// Stores the name tags used by changeFilenameAndExtention; the record's status is passed back
// unchanged.
int HVAVEncoder::getMetaInfo(const converter::SourceRecord& source)
{
    metaTitle_ = source.names().title;
    metaArtist_ = source.names().artist;
    metaAlbum_ = source.names().album;
    return source.status();
}

// With an intermediate, e.g. WAV "/t/w.wav" from source "s.dsf", the head becomes: -i /t/w.wav -i
// s.dsf -map 0:a -map_metadata 1 (or 1:s:a:0). The explicit -map keeps the second input's streams
// out of the output.
std::vector<std::string> HVAVEncoder::mainRunHead(const std::string& input, const converter::SourceRecord& source)
{
    std::vector<std::string> args = {"halvoran", "-y", "-i", input};
    if (input == source.path()) {
        // The output takes the container's tags; a source that keeps them on its stream gives those.
        if (source.tagsOnAudioStream())
            args.insert(args.end(), {"-map_metadata", "0:s:a:0"});
    } else {
        // An intermediate file keeps only what its own format holds: the tags come from the
        // source, an input read for them alone.
        args.insert(args.end(), {"-i", source.path(), "-map", "0:a", "-map_metadata", sourceTagMap(source, 1)});
    }
    return args;
}

// Example: index 1 and tags on the audio stream give "1:s:a:0"; container tags give "1".
std::string HVAVEncoder::sourceTagMap(const converter::SourceRecord& source, int index)
{
    return std::to_string(index) + (source.tagsOnAudioStream() ? ":s:a:0" : "");
}

// Example: slot 2 and output "/o/Song.mp3" with extension "wav" give base ".tmp_2_Song", fitted
// with the extension to the temp folder's name limit.
std::string HVAVEncoder::tempPath(const std::string& outputPath, const char* extension) const
{
    // The work slot keeps concurrent jobs whose outputs share a name apart; a long output name
    // is shortened as the output's own.
    const std::string folder = globals_.HV_CONVERT_TEMP_FOLDER();
    const std::string base = ".tmp_" + std::to_string(workSlot_) + "_" + fs::path(outputPath).stem().string();
    return folder + "/" + converter::fittedName(base, "", extension, converter::nameLimit(folder));
}

// The three named temporaries differ only by extension, so one job has one of each; a second call
// for the same output returns the same path.
std::string HVAVEncoder::getTempWavePath(const std::string& o) const { return tempPath(o, "wav"); }
std::string HVAVEncoder::getTempArtPath(const std::string& o) const { return tempPath(o, "png"); }
std::string HVAVEncoder::getTempM4AFile(const std::string& o) const { return tempPath(o, "m4a"); }

// Twice dsdPreDB, with one decimal: a dsdPreDB of 3 gives "volume=6.0dB". Used only when the
// source is DSF or DFF.
std::string HVAVEncoder::volumeFilter() const
{
    char text[32];
    std::snprintf(text, sizeof text, "volume=%.1fdB", static_cast<double>(2.0f * static_cast<float>(globals_.dsdPreDB())));
    return text;
}

// Waits go through sleeper_, so tests can replace the 0.1-second pauses between runs.
void HVAVEncoder::pause(double seconds)
{
    sleeper_->sleepFor(std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds)));
}

// An empty folder keeps the source's own path (output beside the source); otherwise the source
// file name inside outFolder.
std::string HVAVEncoder::candidatePath(const std::string& source, const std::string& outFolder) const
{
    return outFolder.empty() ? source : outFolder + "/" + fs::path(source).filename().string();
}

std::string HVAVEncoder::prepareOutput(const converter::SourceRecord& source, const std::string& outFolder,
                                       const std::string& extension)
{
    // Cleared first, so every refusal below leaves lastOutputPath empty.
    lastOutput_.clear();
    // A source that could not be opened is read by no run: its name may name anything by then.
    if (!source.isHeld())
        return {};
    if (!outFolder.empty() && !checkOutputFolder(outFolder))
        return {};
    // Also catches an unknown format: convertWithFormat passes "" when formatByCode finds none.
    if (extension.empty())
        return {};
    const std::string out = changeFilenameAndExtention(candidatePath(source.path(), outFolder), extension);
    platform::log("outputPath=" + out);
    if (out.empty())
        return {};
    if (!checkOutputFolderIsReadonly(out)) {
        // The reservation is removed (true) before the alert, so a refused job leaves no empty
        // file.
        converter::releaseOutputPath(out, true);
        postReadonly();
        return {};
    }
    lastOutput_ = out;
    return out;
}

// Every temporary is removed whatever the status. The output is kept only when the run succeeded,
// no cancel came, and the file holds audio; otherwise releaseOutputPath removes it.
int32_t HVAVEncoder::finish(const std::string& out, int32_t status, std::initializer_list<std::string> temporaries)
{
    for (const std::string& t : temporaries)
        removeFile(t);
    // A stopped or failed run leaves a truncated or empty file: it is not kept as a result.
    const bool kept = !isCancel_.load() && status == 0 && outputWritten(out);
    converter::releaseOutputPath(out, !kept);
    return kept ? 0 : -1;
}

// An empty reserved file fails the size test, so a run that wrote nothing counts as not written;
// the audio check follows only for a non-empty file.
bool HVAVEncoder::outputWritten(const std::string& path)
{
    // Read as every reader of the process reads the name: a reserved output in the folder it was
    // made in, whatever the folder's name leads to by now.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::openForReading(path), std::fclose);
    return file && ::fseeko(file.get(), 0, SEEK_END) == 0 && ::ftello(file.get()) > 0 && converter::holdsAudio(path);
}

// The factory is called under the lock, but the writer runs outside it. A factory that returns
// null fails the step with -1.
int HVAVEncoder::writeMpeg4Art(const std::string& m4a, const std::string& art, const std::string& out)
{
    std::unique_ptr<HVMpeg4ArtWriter> writer;
    {
        std::lock_guard<std::mutex> guard(factoryMutex());
        writer = mpeg4Factory() ? mpeg4Factory()() : std::make_unique<ToolMpeg4ArtWriter>();
    }
    if (!writer)
        return -1;
    return writer->saveAlbumArt(m4a, art, out);
}

// Three cases: JPEG or PNG bytes are written as they are; no bytes means the source itself is run
// through the driver to a PNG; other bytes go to a raw temporary and are converted to PNG. In the
// second case a failed run is no error: the path is just empty.
std::optional<HVAVEncoder::Art> HVAVEncoder::extractArt(const converter::SourceRecord& source, const std::string& out)
{
    const converter::Cover& cover = source.cover();
    const std::string_view bytes(reinterpret_cast<const char*>(cover.bytes.data()), cover.bytes.size());
    // A JPEG or PNG cover keeps its own bytes; anything else becomes a PNG image.
    if (const char* extension = converter::keptPictureExtension(cover.bytes)) {
        const std::string kept = tempPath(out, extension);
        if (!writeTemporary(kept, bytes)) {
            platform::log("Could not write the cover of " + source.path() + " to " + kept);
            return std::nullopt;
        }
        return Art{kept, cover.type};
    }
    const std::string art = getTempArtPath(out);
    if (cover.bytes.empty()) {
        // The result is not tested here; readable(art) decides whether a cover exists.
        runEncode({"halvoran", "-y", "-i", source.path(), art}, nullptr);
        return Art{readable(art) ? art : std::string(), cover.type};
    }
    const std::string raw = tempPath(out, "picture");
    // Also false when the job was cancelled, since runEncode then returns -1, and the job fails
    // through nullopt.
    const bool made = writeTemporary(raw, bytes) && runEncode({"halvoran", "-y", "-i", raw, art}, nullptr) == 0 && readable(art);
    removeFile(raw);
    if (!made) {
        platform::log("Could not write the cover of " + source.path() + " to " + art);
        removeFile(art);
        return std::nullopt;
    }
    return Art{art, cover.type};
}

int32_t HVAVEncoder::placeMpeg4(const std::string& m4a, const std::string& art, const std::string& out)
{
    // The same named lock as the FLAC picture import, so art writes into finished files happen one
    // at a time in the process.
    std::lock_guard<std::recursive_mutex> meta(platform::namedLock(platform::lockname::meta));
    if (!outputWritten(m4a))
        return -1;
    // Without a cover the encoded file is the output; a cover that does not go in fails the job.
    if (!readable(art))
        return converter::copyIntoReserved(m4a, out) == converter::ReservedCopy::Copied ? 0 : -1;
    const int art_result = writeMpeg4Art(m4a, art, out);
    platform::log("apple+encode_res=" + std::to_string(art_result));
    // The tag tool must both report 0 and leave an output that holds audio.
    return art_result == 0 && outputWritten(out) ? 0 : -1;
}

int32_t HVAVEncoder::convertMP3(const converter::SourceRecord& source, const std::string& bitrate,
                                const std::string& outFolder, Progress callback)
{
    const std::string out = prepareOutput(source, outFolder, "mp3");
    if (out.empty())
        return -1;
    // Non-DSD sources go through one run straight from the source. DSD sources are decoded to a
    // WAV first, below.
    if (!isDsd(source.path())) {
        std::vector<std::string> args = mainRunHead(source.path(), source);
        std::vector<std::string> cover = converter::coverArguments(source.cover(), true);
        std::string art;
        // A cover the run cannot map (one libavformat cannot size, an APEv2 item it keeps as an
        // attachment) comes from its own bytes, as a second input.
        if (const converter::Cover& found = source.cover(); !found.bytes.empty() && !found.mappable) {
            const std::optional<Art> extracted = extractArt(source, out);
            art = extracted ? extracted->path : std::string();
            if (!art.empty() && converter::pictureHasSize(art)) {
                // Position 4 is right after "-i" input, so the cover becomes input 1 and the -map
                // "1:0" below picks it.
                args.insert(args.begin() + 4, {"-i", art});
                cover = {"-map", "0:a:0", "-map", "1:0", "-c:v", "copy", "-metadata:s:v",
                         std::string("comment=") + converter::pictureTypeName(extracted->type)};
            } else {
                platform::log("The cover of " + source.path() + " has no size an MP3 output can take; the output has none");
            }
        }
        args.insert(args.end(), cover.begin(), cover.end());
        args.insert(args.end(), {"-codec:a", "libmp3lame", "-b:a", bitrate, out});
        const int32_t result = runEncode(args, callback, source.carried());
        pause(0.1);
        // art may be empty (no extraction) and is then skipped by removeFile.
        return finish(out, result, {art});
    }
    const std::optional<Art> extracted = extractArt(source, out);
    if (!extracted)
        return finish(out, -1, {});
    const std::string& art = extracted->path;
    const bool cover = !art.empty();
    pause(0.1);
    const std::string wav = getTempWavePath(out);
    // The decode applies the DSD volume filter; its result is not tested, and the MP3 run reads
    // the WAV it left.
    runEncode({"halvoran", "-y", "-i", source.path(), "-vn", "-codec:a", "pcm_s16le", "-ar", "48000", "-filter",
               volumeFilter(), wav}, nullptr);
    pause(0.1);
    // The tags come from the source, the last input.
    std::vector<std::string> args = {"halvoran", "-y", "-i", wav};
    // Input order with a cover: 0 WAV, 1 art, 2 source. Without one: 0 WAV, 1 source. This gives
    // index 2 or 1 for the tag map below.
    if (cover)
        args.insert(args.end(), {"-i", art, "-i", source.path(), "-c:v", "copy", "-map", "0:0", "-map", "1:0",
                                 "-id3v2_version", "3", "-metadata:s:v", "title=Album cover", "-metadata:s:v",
                                 std::string("comment=") + converter::pictureTypeName(extracted->type)});
    else
        args.insert(args.end(), {"-i", source.path(), "-vn", "-map", "0:a"});
    args.insert(args.end(), {"-map_metadata", sourceTagMap(source, cover ? 2 : 1)});
    args.insert(args.end(), {"-codec:a", "libmp3lame", "-b:a", bitrate, out});
    const int32_t result = runEncode(args, callback, source.carried());
    pause(0.1);
    return finish(out, result, {wav, art});
}

int32_t HVAVEncoder::convertAAC(const converter::SourceRecord& source, const std::string& bitrate,
                                const std::string& outFolder, Progress callback)
{
    // Serializes this object's AAC and format jobs, which share the same temporary names.
    std::lock_guard<std::mutex> guard(lock_);
    const std::string out = prepareOutput(source, outFolder, "m4a");
    if (out.empty())
        return -1;
    const std::string m4a = getTempM4AFile(out);
    // Extracted before any encode, so a cover that cannot be written fails the job before audio
    // work begins.
    const std::optional<Art> extracted = extractArt(source, out);
    if (!extracted)
        return finish(out, -1, {});
    const std::string& art = extracted->path;
    pause(0.1);
    std::string input = source.path();
    std::string wav;
    // MP3 and DSD sources are decoded to 16-bit 48 kHz WAV first; only DSD adds the volume filter.
    if (isMp3(source.path()) || isDsd(source.path())) {
        wav = getTempWavePath(out);
        std::vector<std::string> args = {"halvoran", "-y", "-i", source.path(), "-vn", "-codec:a", "pcm_s16le", "-ar", "48000"};
        if (isDsd(source.path())) {
            args.push_back("-filter");
            args.push_back(volumeFilter());
        }
        args.push_back(wav);
        runEncode(args, nullptr);
        pause(0.1);
        input = wav;
    }
    std::vector<std::string> args = mainRunHead(input, source);
    args.insert(args.end(), source.mpeg4Lyrics().begin(), source.mpeg4Lyrics().end());
    args.insert(args.end(), {"-vn", "-codec:a", converter::kAacCodec, "-ar", "48000", "-b:a", bitrate, "-cutoff",
                             "20000", "-filter", converter::kContiguousTimes, "-movie_timescale",
                             converter::kAacMovieTimescale, m4a});
    const int32_t result = runEncode(args, callback, source.carried());
    pause(0.1);
    // The encoded file is a temporary; placeMpeg4 puts it, with the cover, under the reserved name
    // only after a successful run.
    const int32_t status = result == 0 ? placeMpeg4(m4a, art, out) : -1;
    pause(0.1);
    return finish(out, status, {wav, art, m4a});
}

int32_t HVAVEncoder::convertWithFormat(const std::string& code, const converter::SourceRecord& source,
                                       const std::string& sampleBit, const std::string& sampleRate,
                                       const std::string& outFolder, Progress callback)
{
    using Builder = converter::ConvertFormat::Builder;
    std::lock_guard<std::mutex> guard(lock_);
    const converter::ConvertFormat* format = converter::formatByCode(code);
    // A null format yields extension "", which prepareOutput refuses; past the check below, format
    // is non-null.
    const std::string out = prepareOutput(source, outFolder, format ? format->extension : "");
    if (out.empty())
        return -1;
    const std::string extension = platform::asciiUpper(extensionOf(source.path()));
    // A source's picture goes into a FLAC output once, as a PICTURE block of its own type, after
    // the run: also one libavformat cannot size or map.
    const bool pictureBlock = format->builder == Builder::Flac;
    // Starts as a present but empty Art, so formats other than ALAC and FLAC skip the cover step
    // and never fail there.
    std::optional<Art> extracted = Art{};
    std::string wav, m4a;
    std::string input = source.path(), target = out;
    if (format->builder == Builder::Alac) {
        extracted = extractArt(source, out);
        // Only MP3 and DSF are decoded first, at the requested rate and without the volume filter;
        // the main run then applies the filter to the decoded DSF.
        if (isMp3(source.path()) || extension == "DSF") {
            wav = getTempWavePath(out);
            runEncode({"halvoran", "-y", "-i", source.path(), "-vn", "-codec:a", "pcm_s16le", "-ar",
                       converter::rateFor(sampleRate), wav}, nullptr);
            pause(0.1);
            input = wav;
        }
        // ALAC encodes into a temporary MPEG-4 file; placeMpeg4 later moves it into the
        // reservation.
        m4a = target = getTempM4AFile(out);
    } else if (pictureBlock) {
        extracted = extractArt(source, out);
    }
    if (!extracted)
        return finish(out, -1, {wav});
    const std::string& art = extracted->path;
    std::vector<std::string> args = mainRunHead(input, source);
    // FLAC drops video streams here because the cover goes in afterwards as a PICTURE block.
    if (pictureBlock)
        args.push_back("-vn");
    else if (format->builder == Builder::Alac)
        args.insert(args.end(), source.mpeg4Lyrics().begin(), source.mpeg4Lyrics().end());
    for (std::string& a : converter::encoderArguments(*format, sampleBit, sampleRate))
        args.push_back(std::move(a));
    std::string filter = isDsd(source.path()) ? volumeFilter() : std::string();
    // For a DSD ALAC source the chain is "volume=...dB," followed by kContiguousTimes.
    if (format->builder == Builder::Alac)
        filter += (filter.empty() ? "" : ",") + std::string(converter::kContiguousTimes);
    if (!filter.empty()) {
        args.push_back("-filter");
        args.push_back(filter);
    }
    args.push_back(target);
    const int32_t result = runEncode(args, callback, source.carried());
    pause(0.1);
    int32_t status = result == 0 ? 0 : -1;
    if (status == 0 && format->builder == Builder::Flac && readable(art)) {
        std::lock_guard<std::recursive_mutex> meta(platform::namedLock(platform::lockname::meta));
        // A negative result also posts the read-only alert, as a write the output folder refused.
        const int art_result = HVMetaFlac().importPicture(out, art, extracted->type);
        if (art_result < 0)
            postReadonly();
        // A picture that does not go in (too big for a block, not an image) fails the job.
        if (art_result != 0)
            status = -1;
        pause(0.1);
        platform::log("flac+encode_res=" + std::to_string(art_result));
    } else if (status == 0 && format->builder == Builder::Alac) {
        status = placeMpeg4(m4a, art, out);
    }
    pause(0.1);
    return finish(out, status, {art, wav, m4a});
}

int32_t HVAVEncoder::convertRename(const converter::SourceRecord& source, const std::string& outFolder, Progress callback)
{
    // Checks that a path exists, not that the source is held; the hold is tested at the copy.
    lastOutput_.clear();
    if (source.path().empty())
        return -1;
    if (!outFolder.empty() && !checkOutputFolder(outFolder))
        return -1;
    const std::string out =
        changeFilenameAndExtention(candidatePath(source.path(), outFolder), extensionOf(source.path()));
    platform::log("outputPath=" + out);
    if (out.empty())
        return -1;
    if (!checkOutputFolderIsReadonly(out)) {
        converter::releaseOutputPath(out, true);
        postReadonly();
        return -1;
    }
    lastOutput_ = out;
    // Progress is reported as 50 out of 100 before the copy and 100 after it, under this object's
    // encodeIndex_.
    int32_t index = encodeIndex_, duration = 100;
    uint32_t position = 50;
    if (callback)
        callback(&index, &duration, &position);
    int32_t status = -1;
    const converter::ReservedCopy copy =
        source.isHeld() ? converter::copyIntoReserved(source.path(), out) : converter::ReservedCopy::Failed;
    if (copy == converter::ReservedCopy::Copied)
        status = 0;
    else if (copy == converter::ReservedCopy::NotReserved)
        platform::log("Not copied: " + out + " is not the file reserved for the copy");
    // A failed copy removes the reserved name, so nothing is left under it.
    converter::releaseOutputPath(out, status != 0);
    position = 100;
    if (callback)
        callback(&index, &duration, &position);
    return status;
}

std::vector<std::string> HVAVEncoder::splitHead(const SplitCut& cut) const
{
    // Times exact to the microsecond, so that every sample boundary of a CD frame is met.
    const auto timeText = [](int64_t frames) {
        // Example: 75 frames give (3000000+1)/3 = 1000000, "1.000000"; 2 frames give 80001/3 =
        // 26667, "0.026667". The +1 rounds to the nearest microsecond.
        const int64_t micros = (frames * 40000 + 1) / 3; // frames x 10^6 / 75, rounded
        char text[48];
        std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(micros / 1000000),
                      static_cast<long long>(micros % 1000000));
        return std::string(text);
    };
    // A track below 1 leaves "track=" with an empty value; track 7 gives "track=07".
    char trackText[32] = "track=";
    if (cut.track >= 1)
        std::snprintf(trackText, sizeof trackText, "track=%02lld", static_cast<long long>(cut.track));
    std::vector<std::string> args = {"halvoran", "-y", "-i", cut.source};
    // Two inputs: the current file trimmed from the start and the next file trimmed to tailFrames,
    // both rebased to zero and then concatenated into one audio stream mapped as [cut].
    if (!cut.tailSource.empty()) {
        // The track to its file's end, then the head of the next file.
        args.insert(args.end(), {"-i", cut.tailSource, "-filter_complex",
                                 "[0:a]atrim=start=" + timeText(cut.startFrames) + ",asetpts=PTS-STARTPTS[head];"
                                 "[1:a]atrim=end=" + timeText(cut.tailFrames) + ",asetpts=PTS-STARTPTS[tail];"
                                 "[head][tail]concat=n=2:v=0:a=1[cut]",
                                 "-map", "[cut]"});
    } else {
        args.insert(args.end(), {"-ss", timeText(cut.startFrames)});
        if (cut.lengthFrames)
            args.insert(args.end(), {"-t", timeText(*cut.lengthFrames)});
    }
    for (const std::string& tag : {"artist=" + cut.artist, "title=" + cut.title, "album=" + cut.album,
                                   std::string(trackText)}) {
        args.push_back("-metadata");
        args.push_back(tag);
    }
    // The cover comes from cut.source; the second argument is false when a filter graph is used.
    for (std::string& a : converter::coverArguments(converter::fileCover(cut.source), cut.tailSource.empty()))
        args.push_back(std::move(a));
    return args;
}

int32_t HVAVEncoder::runSplit(const SplitCut& cut, const std::vector<std::string>& encoderArguments, Progress callback)
{
    platform::log("destPath=" + cut.outPath);
    // The path is used as given: no folder is made, and an empty path fails at once.
    if (cut.outPath.empty())
        return -1;
    if (!checkOutputFolderIsReadonly(cut.outPath)) {
        converter::releaseOutputPath(cut.outPath, true);
        postReadonly();
        return -1;
    }
    auto args = splitHead(cut);
    args.insert(args.end(), encoderArguments.begin(), encoderArguments.end());
    args.push_back(cut.outPath);
    // No carried tags here: the cut's tags are passed as -metadata arguments in splitHead.
    const int32_t result = runEncode(args, callback);
    if (result != 0 || isCancel_.load() || !outputWritten(cut.outPath)) {
        // A stopped or failed cut, or one that found no audio, is not kept under the track's name.
        converter::releaseOutputPath(cut.outPath, true);
        // A driver error is returned as it is; a cancel or an output without audio returns -1.
        return result != 0 ? result : -1;
    }
    converter::releaseOutputPath(cut.outPath, false);
    return 0;
}

int32_t HVAVEncoder::convertSplit(const SplitCut& cut, Progress callback)
{
    // No encoder arguments: the driver picks the codec from the output name.
    return runSplit(cut, {}, callback);
}

int32_t HVAVEncoder::convertSplitWithFormat(const SplitCut& cut, Progress callback)
{
    // The format comes from the global default label, not from a code as in convertWithFormat.
    const converter::ConvertFormat* format = converter::formatByLabel(globals_.convSampleFormat());
    if (!format) {
        platform::log("Unknown default format label: " + globals_.convSampleFormat());
        return -1;
    }
    auto arguments = converter::encoderArguments(*format, globals_.convSampleBit(), globals_.convSampleRate());
    // AAC keeps the source's rate here; the movie's time scale follows it.
    if (format->builder == converter::ConvertFormat::Builder::Aac) {
        // Example: a 44100 Hz source adds -movie_timescale 44100. A rate that cannot be read (0 or
        // less) adds nothing.
        if (const int rate = converter::audioSampleRate(cut.source); rate > 0)
            arguments.insert(arguments.end(), {"-movie_timescale", std::to_string(rate)});
    }
    return runSplit(cut, arguments, callback);
}
