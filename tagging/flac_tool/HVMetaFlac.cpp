/*
 * Turns single requests into argument vectors for the in-process FLAC metadata tool. Each method
 * that runs the tool puts kProgramName first and the FLAC path last, as the file operand. The
 * vector goes through runMetaFlac to metadata_tool_main.
 */
#include "tagging/flac_tool/HVMetaFlac.h"

#include "platform/foundation/Log.h"
#include "tagging/flac_tool/MetadataTool.h"
#include "tagging/flac_tool/OutputFolder.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgramName = "halvoran";
constexpr size_t kMaxArguments = 100;

} // namespace

HVMetaFlac::HVMetaFlac() : flacVersion_("halvoran_encoder version 1.0.0") {}

bool HVMetaFlac::checkOutputFolder(const std::string& folder)
{
    return ::checkOutputFolder(folder);
}

std::string HVMetaFlac::changeExtention(const std::string& path, const std::string& extention)
{
    if (path.empty() || extention.empty())
        return {};
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot counts only after the last slash: "a.b/c" with "jpg" gives "a.b/c.jpg", while "x.flac"
    // gives "x.jpg".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    std::string stem = hasExtension ? path.substr(0, dot) : path;
    std::error_code ec;
    // Appends "_new" until no entry exists: with x.jpg taken it tries x_new.jpg, then
    // x_new_new.jpg. Because symlink_status is used, a dangling link counts as taken, while a
    // status that cannot be read counts as free.
    for (;;) {
        std::string candidate = stem + "." + extention;
        if (!fs::exists(fs::symlink_status(candidate, ec)))
            return candidate;
        stem += "_new";
    }
}

int HVMetaFlac::loadMetaInfo(const std::string&, const nlohmann::json&)
{
    return 0;
}

int HVMetaFlac::saveMetaInfo(const std::string& path, const nlohmann::json& metaInfo)
{
    std::vector<std::string> args{kProgramName};
    if (!path.empty()) {
        const std::string picture = path + "_tmp_.jpg";
        platform::log("outputPath=" + picture);
        args.push_back("--import-picture-from=" + picture);
    }
    platform::log("saveMetaInfo=" + metaInfo.dump());
    static constexpr std::pair<const char*, const char*> kTags[] = {
        {"ARTIST", "artist"}, {"TITLE", "title"}, {"ALBUM", "album"}, {"COMPOSER", "composer"},
        {"PERFORMER", "performer"}, {"GENRE", "genre"}, {"DISC", "disc"}, {"TRACK", "track"}, {"DATE", "date"},
    };
    for (const auto& [key, field] : kTags) {
        std::string value;
        if (metaInfo.is_object()) {
            const auto it = metaInfo.find(key);
            if (it != metaInfo.end() && it->is_string())
                value = it->get<std::string>();
        }
        // All nine tags are always passed. The value is empty when the key is absent, is not a
        // string, or metaInfo is not an object. The lowercase name becomes the tag name, as in
        // "--set-tag=artist=Foo".
        args.push_back(std::string("--set-tag=") + field + "=" + value);
    }
    args.push_back(path);
    return runMetaFlac(args);
}

int HVMetaFlac::removetPicture(const std::string& path)
{
    // Selects every PICTURE block of the file for removal.
    return runMetaFlac({kProgramName, "--remove", "--block-type=PICTURE", path});
}

int HVMetaFlac::exportPicture(const std::string& path, const std::string& pictureFilename)
{
    if (path.empty() || pictureFilename.empty())
        return -1;
    return runMetaFlac({kProgramName, "--export-picture-to=" + pictureFilename, path});
}

int HVMetaFlac::importPicture(const std::string& path, const std::string& pictureFilename, int pictureType)
{
    if (path.empty() || pictureFilename.empty())
        return -1;
    // A plain file name is a front cover; another type goes in the argument's first field.
    const std::string pictureArgument =
        pictureType == 3 ? pictureFilename : std::to_string(pictureType) + "||||" + pictureFilename;
    const int result = runMetaFlac({kProgramName, "--import-picture-from=" + pictureArgument, path});
    std::error_code ec;
    // fs::remove returns false without an error when the file is already gone, so only a real
    // failure is logged. The tool's result is returned either way.
    if (!fs::remove(pictureFilename, ec) && ec)
        platform::log("Could not delete the picture file '" + pictureFilename + "': " + ec.message());
    return result;
}

int HVMetaFlac::runMetaFlac(const std::vector<std::string>& args)
{
    if (args.size() > kMaxArguments) {
        platform::log("vornflac: refusing an argument vector of more than 100 elements");
        return -1;
    }
    // The copy supplies the mutable buffers that char* needs, and it and argv must outlive the
    // metadata_tool_main call. The trailing nullptr keeps argv[argc] null.
    std::vector<std::string> owned(args);
    std::vector<char*> argv;
    argv.reserve(owned.size() + 1);
    for (std::string& arg : owned)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return vorn::flac_tool::metadata_tool_main(int(owned.size()), argv.data());
}
