#include "Converter/encoder/HVAVEncoder.h"

#include "Converter/encoder/ToolCall.h"
#include "core/HVGlobalData.h"
#include "core/StreamOpen.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NamedLocks.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/TextEncoding.h"
#include "tagging/flac_tool/HVMetaFlac.h"
#include "tagging/mp4_tool/HVMetaMpegAudio.h"
#include "platform/foundation/AsciiCase.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

struct DriverSlot {
    int32_t (*main)(int32_t, int, char**, av_encoder_progress_fn);
    void (*cancel)();
    void (*reset)();
};

constexpr std::array<DriverSlot, 5> kSlots = {{
    {av_0_encoder_main, av_0_encoder_cancel, av_0_encoder_reset_cancel},
    {av_1_encoder_main, av_1_encoder_cancel, av_1_encoder_reset_cancel},
    {av_2_encoder_main, av_2_encoder_cancel, av_2_encoder_reset_cancel},
    {av_3_encoder_main, av_3_encoder_cancel, av_3_encoder_reset_cancel},
    {av_4_encoder_main, av_4_encoder_cancel, av_4_encoder_reset_cancel},
}};

// One run at a time on each driver instance: the splitter's runs use instance 0 beside the
// converter's pool, and an instance's state is not made for two runs.
std::array<std::mutex, 5>& instanceLocks()
{
    static std::array<std::mutex, 5> locks;
    return locks;
}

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

HVAVEncoder::Mpeg4ArtFactory& mpeg4Factory()
{
    static HVAVEncoder::Mpeg4ArtFactory f;
    return f;
}

std::string extensionOf(const std::string& path)
{
    const std::string ext = fs::path(path).extension().string();
    return ext.empty() ? ext : ext.substr(1);
}

bool isDsd(const std::string& path)
{
    const std::string e = platform::asciiUpper(extensionOf(path));
    return e == "DSF" || e == "DFF";
}

bool isMp3(const std::string& path) { return platform::asciiUpper(extensionOf(path)) == "MP3"; }

bool readable(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

std::string rateFor(const std::string& label)
{
    if (label == "48KHz") return "48000";
    if (label == "96KHz") return "96000";
    if (label == "192KHz") return "192000";
    return "44100";
}

std::string sampleFormatFor(const std::string& bit) { return bit == "16Bit" ? "s16" : "s32"; }
std::string pcmFor(const std::string& bit) { return bit == "16Bit" ? "pcm_s16le" : "pcm_s32le"; }

void removeFile(const std::string& path)
{
    if (path.empty())
        return;
    std::error_code ec;
    fs::remove(path, ec);
}

bool moveFile(const std::string& from, const std::string& to)
{
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec)
        return true;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec)
        return false;
    fs::remove(from, ec);
    return true;
}

void postReadonly() { platform::NotificationCenter::defaultCenter().post(platform::notification::readonlyalert); }

// The tag value's segment as the name rule stores it.
std::string tagCandidate(const std::string& segment, const char* wholeValue)
{
    char buffer[256] = {};
    std::memcpy(buffer, segment.data(), std::min<size_t>(segment.size(), 255));
    const std::string text(buffer);
    if (platform::text::isValidUtf8(text) && platform::text::isLatin1Encodable(text)) {
        if (auto latin = platform::text::toLatin1(text)) {
            if (auto euc = platform::text::decodeEucKr(*latin))
                return *euc;
            if (platform::text::isValidUtf8(*latin))
                return *latin;
        }
    }
    const std::string whole(wholeValue);
    return platform::text::isValidUtf8(whole) ? whole : "Unknown";
}

} // namespace

HVAVEncoder::HVAVEncoder(HVGlobalData& globals) : globals_(globals), sleeper_(platform::systemSleeper()) {}

void HVAVEncoder::setMpeg4ArtFactory(Mpeg4ArtFactory factory)
{
    std::lock_guard<std::mutex> guard(factoryMutex());
    mpeg4Factory() = std::move(factory);
}

int32_t HVAVEncoder::runEncode(const std::vector<std::string>& args, Progress callback)
{
    if (isCancel_.load())
        return -1;
    converter::ToolArgv argv(args);
    if (!argv.valid()) {
        platform::log("Argument vector refused: more than 100 arguments or an argument too long");
        return -1;
    }
    if (isCancel_.load())
        return -1;
    char line[128];
    std::snprintf(line, sizeof line, "==== idex_work=%lld, encodeIndex=%d, filenameType=%lld",
                  static_cast<long long>(workSlot_), encodeIndex_, static_cast<long long>(filenameType_));
    platform::log(line);
    if (workSlot_ < 0 || workSlot_ >= static_cast<int64_t>(kSlots.size()))
        return -2;
    const DriverSlot& slot = kSlots[static_cast<size_t>(workSlot_)];
    std::lock_guard<std::mutex> instance(instanceLocks()[static_cast<size_t>(workSlot_)]);
    {
        std::lock_guard<std::mutex> guard(runMutex_);
        running_ = true;
        slot.reset();
    }
    int32_t result = -1;
    // A cancel between the test above and the reset must still stop this run.
    if (!isCancel_.load())
        result = slot.main(encodeIndex_, argv.argc(), argv.argv(), callback);
    std::lock_guard<std::mutex> guard(runMutex_);
    running_ = false;
    return result;
}

void HVAVEncoder::cancelEncode()
{
    isCancel_.store(true);
    for (const auto& slot : kSlots)
        slot.cancel();
}

void HVAVEncoder::cancelOwnRun()
{
    isCancel_.store(true);
    std::lock_guard<std::mutex> guard(runMutex_);
    // Only while this object's run holds the instance: another job's run is left alone.
    if (running_ && workSlot_ >= 0 && workSlot_ < static_cast<int64_t>(kSlots.size()))
        kSlots[static_cast<size_t>(workSlot_)].cancel();
}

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

bool HVAVEncoder::checkOutputFolderIsReadonly(const std::string& outputPath) const
{
    std::string folder = fs::path(outputPath).parent_path().string();
    if (folder.empty())
        folder = ".";
    return ::access(folder.c_str(), W_OK) == 0;
}

namespace {

// Names taken by jobs whose outputs do not exist yet; guarded by reservedMutex().
std::mutex& reservedMutex()
{
    static std::mutex m;
    return m;
}

} // namespace

std::string HVAVEncoder::changeFilenameAndExtention(const std::string& path, const std::string& extention)
{
    if (path.empty())
        return {};
    const fs::path p(path);
    const std::string folder = p.parent_path().string();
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
    base = HVGlobalData::sanitizeFileNameString(base);
    // Reserve the name by creating it empty, so that two jobs started together never get the
    // same output; the builder removes the placeholder when nothing is written.
    std::lock_guard<std::mutex> guard(reservedMutex());
    for (;;) {
        const std::string candidate = HVGlobalData::renameDuplicate(folder + "/" + base + "." + extention);
        const int fd = ::open(candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST)
            return candidate; // the write test that follows reports the folder
    }
}

int HVAVEncoder::getMetaInfo(const std::string& source)
{
    metaTitle_.clear();
    metaArtist_.clear();
    metaAlbum_.clear();
    AVFormatContext* context = nullptr;
    if (openInput(&context, source) < 0) {
        platform::log("Could not load audio info file. " + source);
        return -1;
    }
    int result = 0;
    if (avformat_find_stream_info(context, nullptr) < 0) {
        platform::log("The file format was not supported. (avformat_find_stream_info)");
        result = -2;
    } else {
        AVDictionary* dict = context->metadata;
        const AVDictionaryEntry* only = av_dict_get(dict, "", nullptr, AV_DICT_IGNORE_SUFFIX);
        const bool languageOnly = av_dict_count(dict) == 1 && only && std::strcmp(only->key, "language") == 0;
        const AVDictionaryEntry* e = nullptr;
        while (!languageOnly && (e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) {
            if (std::strcmp(e->key, "language") == 0 || e->value[0] == '\0')
                continue;
            const std::string key = platform::asciiUpper(e->key);
            std::string* target = key == "ARTIST" ? &metaArtist_ : key == "TITLE" ? &metaTitle_
                                : key == "ALBUM" ? &metaAlbum_ : nullptr;
            if (!target)
                continue;
            const std::string value(e->value);
            size_t start = 0;
            for (;;) {
                const size_t end = value.find_first_of("\b\n\v\f\r", start);
                *target = tagCandidate(value.substr(start, end == std::string::npos ? end : end - start), e->value);
                if (end == std::string::npos)
                    break;
                start = end + 1;
            }
        }
    }
    avformat_close_input(&context);
    return result;
}

std::string HVAVEncoder::tempPath(const std::string& outputPath, const char* extension) const
{
    // The work slot keeps concurrent jobs whose outputs share a name apart.
    return globals_.HV_CONVERT_TEMP_FOLDER() + "/.tmp_" + std::to_string(workSlot_) + "_" +
           fs::path(outputPath).stem().string() + "." + extension;
}

std::string HVAVEncoder::getTempWavePath(const std::string& o) const { return tempPath(o, "wav"); }
std::string HVAVEncoder::getTempArtPath(const std::string& o) const { return tempPath(o, "png"); }
std::string HVAVEncoder::getTempM4AFile(const std::string& o) const { return tempPath(o, "m4a"); }

std::string HVAVEncoder::volumeFilter() const
{
    char text[32];
    std::snprintf(text, sizeof text, "volume=%.1fdB", static_cast<double>(2.0f * static_cast<float>(globals_.dsdPreDB())));
    return text;
}

void HVAVEncoder::pause(double seconds)
{
    sleeper_->sleepFor(std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds)));
}

std::string HVAVEncoder::candidatePath(const std::string& source, const std::string& outFolder) const
{
    return outFolder.empty() ? source : outFolder + "/" + fs::path(source).filename().string();
}

std::string HVAVEncoder::prepareOutput(const std::string& source, const std::string& outFolder,
                                       const std::string& extension)
{
    lastOutput_.clear();
    if (!outFolder.empty() && !checkOutputFolder(outFolder))
        return {};
    if (extension.empty())
        return {};
    const std::string out = changeFilenameAndExtention(candidatePath(source, outFolder), extension);
    platform::log("outputPath=" + out);
    if (out.empty())
        return {};
    if (!checkOutputFolderIsReadonly(out)) {
        postReadonly();
        return {};
    }
    lastOutput_ = out;
    return out;
}

int32_t HVAVEncoder::finish(const std::string& out, int32_t status)
{
    if (isCancel_.load()) {
        // A stopped conversion leaves a truncated file: it is not kept as a result.
        removeFile(out);
        return -1;
    }
    return outputWritten(out) && status == 0 ? 0 : -1;
}

bool HVAVEncoder::outputWritten(const std::string& path) const
{
    std::error_code ec;
    const bool written = fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0 && !ec;
    if (!written) {
        std::error_code ignored;
        if (fs::is_regular_file(path, ignored) && fs::file_size(path, ignored) == 0)
            fs::remove(path, ignored); // the placeholder of the reserved name
    }
    return written;
}

int HVAVEncoder::writeMpeg4Art(const std::string& m4a, const std::string& art, const std::string& out)
{
    std::unique_ptr<HVMpeg4ArtWriter> writer;
    {
        std::lock_guard<std::mutex> guard(factoryMutex());
        writer = mpeg4Factory() ? mpeg4Factory()() : std::make_unique<ToolMpeg4ArtWriter>();
    }
    if (!writer || !readable(art))
        return -1;
    return writer->saveAlbumArt(m4a, art, out);
}

int32_t HVAVEncoder::convertMP3(const std::string& source, const std::string& bitrate,
                                const std::string& outFolder, Progress callback)
{
    const std::string out = prepareOutput(source, outFolder, "mp3");
    if (out.empty())
        return -1;
    int32_t result;
    if (!isDsd(source)) {
        result = runEncode({"halvoran", "-y", "-i", source, "-codec:a", "libmp3lame", "-b:a", bitrate, out}, callback);
        pause(0.1);
    } else {
        const std::string art = getTempArtPath(out);
        const bool cover = runEncode({"halvoran", "-y", "-i", source, art}, nullptr) >= 0 && readable(art);
        pause(0.1);
        const std::string wav = getTempWavePath(out);
        runEncode({"halvoran", "-y", "-i", source, "-vn", "-codec:a", "pcm_s16le", "-ar", "48000",
                   "-filter", volumeFilter(), wav}, nullptr);
        pause(0.1);
        if (cover)
            result = runEncode({"halvoran", "-y", "-i", wav, "-i", art, "-c:v", "copy", "-map", "0:0",
                                "-map", "1:0", "-id3v2_version", "3", "-metadata:s:v",
                                "title=\"Album cover\"", "-metadata:s:v", "comment=\"Cover (front)\"",
                                "-codec:a", "libmp3lame", "-b:a", bitrate, out}, callback);
        else
            result = runEncode({"halvoran", "-y", "-i", wav, "-vn", "-codec:a", "libmp3lame", "-b:a", bitrate, out},
                               callback);
        pause(0.1);
        removeFile(wav);
        removeFile(art);
    }
    return finish(out, result);
}

int32_t HVAVEncoder::convertAAC(const std::string& source, const std::string& bitrate,
                                const std::string& outFolder, Progress callback)
{
    std::lock_guard<std::mutex> guard(lock_);
    const std::string out = prepareOutput(source, outFolder, "m4a");
    if (out.empty())
        return -1;
    const std::string m4a = getTempM4AFile(out);
    const std::string art = getTempArtPath(out);
    runEncode({"halvoran", "-y", "-i", source, art}, nullptr);
    pause(0.1);
    std::string input = source;
    std::string wav;
    if (isMp3(source) || isDsd(source)) {
        wav = getTempWavePath(out);
        std::vector<std::string> args = {"halvoran", "-y", "-i", source, "-vn", "-codec:a", "pcm_s16le", "-ar", "48000"};
        if (isDsd(source)) {
            args.push_back("-filter");
            args.push_back(volumeFilter());
        }
        args.push_back(wav);
        runEncode(args, nullptr);
        pause(0.1);
        input = wav;
    }
    const int32_t result = runEncode({"halvoran", "-y", "-i", input, "-vn", "-codec:a", kAacCodec, "-ar", "48000",
                                      "-b:a", bitrate, "-cutoff", "20000", m4a}, callback);
    pause(0.1);
    int32_t status = -1;
    {
        std::lock_guard<std::recursive_mutex> meta(platform::namedLock(platform::lockname::meta));
        if (result == 0 && outputWritten(m4a)) {
            const int art_result = writeMpeg4Art(m4a, art, out);
            platform::log("apple+encode_res=" + std::to_string(art_result));
            if (art_result >= 0 && outputWritten(out))
                status = 0;
            else if (moveFile(m4a, out))
                status = 0;
        }
        removeFile(wav);
        removeFile(art);
        removeFile(m4a);
        pause(0.1);
    }
    return finish(out, status);
}

int32_t HVAVEncoder::convertWithFormat(const std::string& format, const std::string& source,
                                       const std::string& sampleBit, const std::string& sampleRate,
                                       const std::string& outFolder, Progress callback)
{
    std::lock_guard<std::mutex> guard(lock_);
    const bool flac = format == "FLAC0" || format == "FLAC4" || format == "FLAC12";
    const std::string extension = flac ? "flac" : format == "ALAC" ? "m4a" : format == "WV" ? "wv"
                                : format == "WAV" ? "wav" : "";
    const std::string out = prepareOutput(source, outFolder, extension);
    if (out.empty())
        return -1;
    const std::string rate = rateFor(sampleRate);
    const bool dsd = isDsd(source);
    std::string art, wav, m4a;
    std::vector<std::string> args;
    const auto addVolume = [&] {
        if (dsd) {
            args.push_back("-filter");
            args.push_back(volumeFilter());
        }
    };
    if (format == "ALAC") {
        art = getTempArtPath(out);
        runEncode({"halvoran", "-y", "-i", source, art}, nullptr);
        std::string input = source;
        if (isMp3(source) || platform::asciiUpper(extensionOf(source)) == "DSF") {
            wav = getTempWavePath(out);
            runEncode({"halvoran", "-y", "-i", source, "-vn", "-codec:a", "pcm_s16le", "-ar", rate, wav}, nullptr);
            pause(0.1);
            input = wav;
        }
        m4a = getTempM4AFile(out);
        args = {"halvoran", "-y", "-i", input, "-vn", "-codec:a", "alac", "-ar", rate};
        addVolume();
        args.push_back(m4a);
    } else if (format == "WV" || format == "WAV") {
        args = {"halvoran", "-y", "-i", source, "-vn", "-codec:a", format == "WV" ? "wavpack" : pcmFor(sampleBit),
                "-ar", rate};
        addVolume();
        args.push_back(out);
    } else {
        const std::string ext = platform::asciiUpper(extensionOf(source));
        if (ext != "AIFF" && ext != "WAV") {
            art = getTempArtPath(out);
            runEncode({"halvoran", "-y", "-i", source, art}, nullptr);
        }
        const std::string level = format == "FLAC0" ? "0" : format == "FLAC4" ? "4" : "12";
        args = {"halvoran", "-y", "-i", source, "-codec:a", "flac", "-compression_level", level,
                "-sample_fmt", sampleFormatFor(sampleBit), "-ar", rate};
        addVolume();
        args.push_back(out);
    }
    const int32_t result = runEncode(args, callback);
    pause(0.1);
    int32_t status = result == 0 ? 0 : -1;
    if (flac && !art.empty()) {
        std::lock_guard<std::recursive_mutex> meta(platform::namedLock(platform::lockname::meta));
        if (status == 0 && readable(art)) {
            const int art_result = HVMetaFlac().importPicture(out, art);
            if (art_result < 0)
                postReadonly();
            pause(0.1);
            platform::log("flac+encode_res=" + std::to_string(art_result));
        }
        removeFile(art);
    } else if (format == "ALAC") {
        std::lock_guard<std::recursive_mutex> meta(platform::namedLock(platform::lockname::meta));
        status = -1;
        if (result == 0 && outputWritten(m4a)) {
            const int art_result = writeMpeg4Art(m4a, art, out);
            platform::log("apple+encode_res=" + std::to_string(art_result));
            if ((art_result >= 0 && outputWritten(out)) || moveFile(m4a, out))
                status = 0;
        }
        removeFile(wav);
        removeFile(art);
        removeFile(m4a);
        pause(0.1);
    }
    pause(0.1);
    return finish(out, status);
}

int32_t HVAVEncoder::convertRename(const std::string& source, const std::string& outFolder, Progress callback)
{
    lastOutput_.clear();
    if (source.empty())
        return -1;
    if (!outFolder.empty() && !checkOutputFolder(outFolder))
        return -1;
    const std::string out = changeFilenameAndExtention(candidatePath(source, outFolder), extensionOf(source));
    platform::log("outputPath=" + out);
    if (out.empty())
        return -1;
    if (!checkOutputFolderIsReadonly(out)) {
        postReadonly();
        return -1;
    }
    lastOutput_ = out;
    int32_t index = encodeIndex_, duration = 100;
    uint32_t position = 50;
    if (callback)
        callback(&index, &duration, &position);
    int32_t status = -1;
    if (readable(source)) {
        std::error_code ec;
        fs::copy_file(source, out, fs::copy_options::overwrite_existing, ec);
        status = ec ? -1 : 0;
    }
    if (status != 0)
        outputWritten(out);
    position = 100;
    if (callback)
        callback(&index, &duration, &position);
    return status;
}

std::vector<std::string> HVAVEncoder::splitHead(const std::string& source, float start, float duration,
                                                const std::string& artist, const std::string& album,
                                                const std::string& title, int64_t track) const
{
    char startText[64], durationText[64], trackText[32] = "track=";
    std::snprintf(startText, sizeof startText, "%f", static_cast<double>(start));
    std::snprintf(durationText, sizeof durationText, "%f", static_cast<double>(duration));
    if (track >= 1)
        std::snprintf(trackText, sizeof trackText, "track=%02lld", static_cast<long long>(track));
    return {"halvoran", "-y", "-i", source, "-ss", startText, "-t", durationText,
            "-metadata", "artist=" + artist, "-metadata", "title=" + title,
            "-metadata", "album=" + album, "-metadata", trackText};
}

int32_t HVAVEncoder::convertSplit(const std::string& source, const std::string& outPath, float startTime,
                                  float durationTime, const std::string& artist, const std::string& album,
                                  const std::string& title, int64_t track, Progress callback)
{
    platform::log("destPath=" + outPath);
    if (outPath.empty())
        return -1;
    if (!checkOutputFolderIsReadonly(outPath)) {
        postReadonly();
        return -1;
    }
    auto args = splitHead(source, startTime, durationTime, artist, album, title, track);
    args.push_back(outPath);
    return runEncode(args, callback);
}

int32_t HVAVEncoder::convertSplitWithFormat(const std::string& source, const std::string& outPath,
                                            float startTime, float durationTime, const std::string& artist,
                                            const std::string& album, const std::string& title,
                                            int64_t track, Progress callback)
{
    platform::log("destPath=" + outPath);
    if (outPath.empty())
        return -1;
    const std::string label = globals_.convSampleFormat();
    const std::string bit = globals_.convSampleBit();
    const std::string rate = rateFor(globals_.convSampleRate());
    if (!checkOutputFolderIsReadonly(outPath)) {
        postReadonly();
        return -1;
    }
    std::vector<std::string> rest;
    const auto flacLevel = [&](const char* level) {
        rest = {"-codec:a", "flac", "-compression_level", level, "-sample_fmt", sampleFormatFor(bit), "-ar", rate};
    };
    const auto aac = [&](const char* rateText) {
        rest = {"-vn", "-codec:a", kAacCodec, "-b:a", rateText, "-cutoff", "20000"};
    };
    if (label == "FLAC(Low Compression)") flacLevel("0");
    else if (label == "FLAC(Mid Compression)") flacLevel("4");
    else if (label == "FLAC(High Compression)") flacLevel("12");
    else if (label == "ALAC(m4a)") rest = {"-vn", "-codec:a", "alac", "-ar", rate};
    else if (label == "Wave Pack(wv)") rest = {"-vn", "-codec:a", "wavpack", "-ar", rate};
    else if (label == "PCM(wav)") rest = {"-vn", "-codec:a", pcmFor(bit), "-ar", rate};
    else if (label == "MP3 320K") rest = {"-codec:a", "libmp3lame", "-b:a", "320k"};
    else if (label == "MP3 256K") rest = {"-codec:a", "libmp3lame", "-b:a", "256k"};
    else if (label == "MP3 128K") rest = {"-codec:a", "libmp3lame", "-b:a", "128k"};
    else if (label == "AAC 500K(m4a)") aac("500k");
    else if (label == "AAC 320K(m4a)") aac("320k");
    else if (label == "AAC 256K(m4a)") aac("256k");
    else if (label == "AAC 128K(m4a)") aac("128k");
    else return 0;
    auto args = splitHead(source, startTime, durationTime, artist, album, title, track);
    args.insert(args.end(), rest.begin(), rest.end());
    args.push_back(outPath);
    return runEncode(args, callback);
}
