#include "tagging/editor/HVMetaEncoder.h"

#include "Converter/encoder/ToolCall.h"
#include "core/HVFileRewrite.h"
#include "core/StreamOpen.h"
#include "platform/foundation/FileReplace.h"
#include "core/HVGlobalData.h"
#include "platform/foundation/Log.h"
#include "tagging/editor/AiffTagChunks.h"
#include "tagging/editor/Mp3TagFrames.h"
#include "tagging/flac_tool/OutputFolder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <filesystem>
#include <string_view>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Option name, dictionary key, and what a missing key gives.
struct MetadataItem {
    const char* option;
    const char* key;
    const char* whenMissing;
};

// The field whose dictionary key an item writes.
std::size_t fieldOfKey(const char* key)
{
    for (std::size_t i = 0; i < kMetaFieldCount; ++i)
        if (std::string_view(kMetaFields[i].dicKey) == key)
            return i;
    return kMetaFieldCount;
}

constexpr MetadataItem kItems[] = {
    {"artist", "ARTIST", ""},           {"title", "TITLE", ""},
    {"album", "ALBUM", ""},             {"composer", "COMPOSER", ""},
    {"performer", "PERFORMER", ""},     {"genre", "GENRE", ""},
    {"disc", "DISC", ""},               {"track", "TRACK", ""},
    {"date", "DATE", ""},               {"comment", "COMMENT", " "},
    {"copyright", "COPYRIGHT", " "},    {"albumartist", "ALBUMARTIST", " "},
    {"album_artist", "ALBUMARTIST", " "}, {"encodedby", "ENCODEDBY", " "},
};

constexpr const char* kProgramName = "halvoran";

// Ogg keeps its tags as the comments of each stream, and its writer takes a file-level value only
// for a key the stream lacks, while the source's comments come over with the stream: there the
// values go to every audio stream.
bool keepsTagsOnStreams(const std::string& in)
{
    const AVOutputFormat* format = av_guess_format(nullptr, in.c_str(), nullptr);
    if (!format)
        return false;
    const std::string_view name = format->name;
    return name == "ogg" || name == "oga" || name == "opus" || name == "spx";
}

void appendMetadata(std::vector<std::string>& arguments, const nlohmann::json& metaInfo, const std::string& in,
                    const HVMetaEncoder::PassedFields& passed)
{
    const bool onStreams = keepsTagsOnStreams(in);
    for (std::string& item : HVMetaEncoder::metadataItems(metaInfo, passed)) {
        if (onStreams)
            arguments.insert(arguments.end(), {"-metadata:s:a", item});
        arguments.emplace_back("-metadata");
        arguments.push_back(std::move(item));
    }
}

// An ID3v2.4 source (an MP3's leading tag, an AIFF's ID3 chunk) keeps its version, so that its
// frames can be carried over as they are.
void appendId3Options(std::vector<std::string>& arguments, const std::string& in)
{
    const bool version4 = metaedit::leadingId3Version(in) == 4 || metaedit::aiffId3Version(in) == 4;
    arguments.insert(arguments.end(), {"-id3v2_version", version4 ? "4" : "3", "-write_id3v2", "1"});
}

// The output is written in the source's format whatever the temporary's name says.
void appendFormat(std::vector<std::string>& arguments, const std::string& in)
{
    if (const AVOutputFormat* format = av_guess_format(nullptr, in.c_str(), nullptr))
        arguments.insert(arguments.end(), {"-f", format->name});
}

// The tail every copying shape shares: the tags, the codec choice, the ID3 options, the output.
std::vector<std::string> withTagsAndOutput(std::vector<std::string> arguments, const nlohmann::json& metaInfo,
                                           std::initializer_list<std::string> codec, const std::string& in,
                                           const std::string& out, const HVMetaEncoder::PassedFields& passed)
{
    appendMetadata(arguments, metaInfo, in, passed);
    arguments.insert(arguments.end(), codec);
    appendId3Options(arguments, in);
    appendFormat(arguments, in);
    arguments.push_back(out);
    return arguments;
}

// The attached pictures of a file but the one a new image replaces: the front cover (as the ID3
// reader names the type), else the first picture, the one the editor shows.
std::vector<int> picturesBesideTheFrontCover(const std::string& in)
{
    std::vector<int> streams;
    AVFormatContext* raw = nullptr;
    if (openInput(&raw, in) < 0)
        return streams;
    const InputContext context(raw);
    std::size_t replaced = 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (!(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        const AVDictionaryEntry* type = av_dict_get(stream->metadata, "comment", nullptr, 0);
        if (type && std::string_view(type->value) == "Cover (front)")
            replaced = streams.size();
        streams.push_back(int(i));
    }
    if (!streams.empty())
        streams.erase(streams.begin() + std::ptrdiff_t(replaced));
    return streams;
}

void logRun(const std::string& output, const nlohmann::json& metaInfo)
{
    platform::log("outputPath=" + output);
    platform::log("saveMetaInfo=" + metaInfo.dump());
}

} // namespace

HVMetaEncoder::HVMetaEncoder() : encoderVersion_("halvoran_encoder version 1.0.0") {}

std::vector<std::string> HVMetaEncoder::metadataItems(const nlohmann::json& metaInfo, const PassedFields& passed)
{
    std::vector<std::string> items;
    for (const MetadataItem& item : kItems) {
        const std::size_t field = fieldOfKey(item.key);
        if (field < kMetaFieldCount && !passed[field])
            continue;
        std::string value = item.whenMissing;
        if (metaInfo.is_object()) {
            const auto found = metaInfo.find(item.key);
            if (found != metaInfo.end() && found->is_string())
                value = found->get<std::string>();
        }
        items.push_back(std::string(item.option) + "=" + value);
    }
    return items;
}

std::vector<std::string> HVMetaEncoder::albumArtArguments(const std::string& in, const nlohmann::json& metaInfo,
                                                          const std::optional<std::string>& art,
                                                          const std::string& out, const PassedFields& passed)
{
    std::vector<std::string> arguments{kProgramName, "-y", "-i", in};
    // ID3 writers take the picture type from the stream's comment: a new picture is the front
    // cover, first; the source's other pictures follow it as they are.
    if (art) {
        arguments.insert(arguments.end(),
                         {"-i", *art, "-map", "0:0", "-map", "1:0", "-metadata:s:v:0", "comment=Cover (front)"});
        for (const int stream : picturesBesideTheFrontCover(in))
            arguments.insert(arguments.end(), {"-map", "0:" + std::to_string(stream)});
    } else
        arguments.insert(arguments.end(), {"-q", "1", "-map", "a"});
    return withTagsAndOutput(std::move(arguments), metaInfo, {"-c", "copy"}, in, out, passed);
}

std::vector<std::string> HVMetaEncoder::tagArguments(const std::string& in, const nlohmann::json& metaInfo,
                                                     const std::string& out, const PassedFields& passed)
{
    return withTagsAndOutput({kProgramName, "-y", "-i", in}, metaInfo, {"-c:a", "copy"}, in, out, passed);
}

int HVMetaEncoder::saveMetaInfoWithAlbumArt(const std::string& path, const nlohmann::json& metaInfo,
                                            const std::optional<std::string>& albumArtPath)
{
    return runAndReplace(path, metaInfo, [&](const std::string& output) {
        return albumArtArguments(path, metaInfo, albumArtPath, output, passed_);
    });
}

int HVMetaEncoder::saveMetaInfo(const std::string& path, const nlohmann::json& metaInfo)
{
    return runAndReplace(path, metaInfo, [&](const std::string& output) {
        return tagArguments(path, metaInfo, output, passed_);
    });
}

int HVMetaEncoder::saveAudioWithTags(const std::string& path, const nlohmann::json& metaInfo)
{
    return runAndReplace(path, metaInfo, [&](const std::string& output) {
        return albumArtArguments(path, metaInfo, std::nullopt, output, passed_);
    });
}

int HVMetaEncoder::runAndReplace(const std::string& source, const nlohmann::json& metaInfo,
                                 const std::function<std::vector<std::string>(const std::string&)>& arguments)
{
    HVFileRewrite::Scope rewriting;
    problem_.clear();
    // The writer writes straight into the replacement's temporary, and every later step changes
    // it in place: the save needs room for one copy of the file.
    platform::FileReplacement replacement = sourceFile_ ? platform::FileReplacement(source, *sourceFile_)
                                                        : platform::FileReplacement(source);
    if (!replacement.isOpen()) {
        problem_ = replacement.error();
        platform::log("Could not write '" + source + "': " + replacement.error());
        return -1;
    }
    const std::string& output = replacement.temporaryPath();
    logRun(output, metaInfo);
    int result = runEncode(arguments(output), nullptr);
    struct stat written {};
    if (result == 0 && (::fstat(replacement.fd(), &written) != 0 || written.st_size == 0))
        result = -1;
    if (result == 0 && completion_ && !completion_(source, output)) {
        platform::log("Could not complete '" + output + "'; '" + source + "' is left as it was.");
        result = -1;
    }
    if (result != 0) {
        replacement.discard();
        return result;
    }
    if (!replacement.commit()) {
        problem_ = replacement.error();
        platform::log("Could not replace '" + source + "': " + replacement.error());
        return -1;
    }
    return 0;
}

int HVMetaEncoder::runEncode(const std::vector<std::string>& arguments, meta_encoder_progress_fn callback)
{
    if (arguments.empty()) {
        char* table[converter::ToolArgv::kMaxArgs] = {};
        return meta_encoder_main(0, table, callback);
    }
    converter::ToolArgv argv(arguments);
    if (!argv.valid()) {
        // A value longer than an argument buffer is refused rather than cut.
        problem_ = "its tag values do not fit the tag writer's arguments";
        platform::log("The tag values do not fit the tag writer's arguments; nothing was written.");
        return -1;
    }
    return meta_encoder_main(argv.argc(), argv.argv(), callback);
}

bool HVMetaEncoder::checkOutputFolder(const std::string& folder)
{
    return ::checkOutputFolder(folder);
}

std::optional<std::string> HVMetaEncoder::changeExtention(const std::optional<std::string>& path,
                                                          const std::optional<std::string>& extention)
{
    if (!path || !extention)
        return std::nullopt;
    const fs::path p(*path);
    return HVGlobalData::renameDuplicate(p.parent_path().string() + "/" + p.stem().string() + "." + *extention);
}
