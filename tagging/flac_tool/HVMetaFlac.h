#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// Front end of the FLAC metadata tool: turns one request into an argument vector and runs the
// tool in-process. An empty path stands for "no path". Results are the tool's (0 success,
// 1 failure) or -1 when nothing could be run.
class HVMetaFlac {
public:
    HVMetaFlac();

    // Creates the folder (with its parents) when nothing is there; false when a file is there
    // or it cannot be created.
    bool checkOutputFolder(const std::string& folder);
    // The path with its extension replaced, made unique by "_new" before the extension;
    // empty when either argument is empty.
    std::string changeExtention(const std::string& path, const std::string& extention);
    int loadMetaInfo(const std::string& path, const nlohmann::json& metaInfo);
    // Imports "<path>_tmp_.jpg" and sets the nine tags of a TagEditMetaDic.
    int saveMetaInfo(const std::string& path, const nlohmann::json& metaInfo);
    int removetPicture(const std::string& path);
    int exportPicture(const std::string& path, const std::string& pictureFilename);
    // Adds the picture as a picture of the type (3, a front cover, unless named) and deletes the
    // picture file (also on failure).
    int importPicture(const std::string& path, const std::string& pictureFilename, int pictureType = 3);
    // Runs the tool on the arguments (element 0 is the program name); -1 for more than 100.
    int runMetaFlac(const std::vector<std::string>& args);

    const std::string& flacVersion() const { return flacVersion_; }
    void setFlacVersion(const std::string& version) { flacVersion_ = version; }

private:
    std::string flacVersion_;
};
