#pragma once

#include "Converter/encoder/SourceRecord.h"
#include "Converter/encoder/TagTexts.h"

#include "Converter/driver/DriverEntries.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class HVGlobalData;
namespace platform {
class Sleeper;
}

// Puts album art into an MPEG-4 file: writes `outPath` from `m4aPath` with the image; a
// negative result when the image could not be read or nothing was written.
class HVMpeg4ArtWriter {
public:
    virtual ~HVMpeg4ArtWriter() = default;
    virtual int saveAlbumArt(const std::string& m4aPath, const std::string& artPath,
                             const std::string& outPath) = 0;
};

// Conversion front end: one object per job. Builds the driver vectors of the conversion,
// split and rename jobs and runs them in-process on the driver instance of its work slot.
// Paths are UTF-8; an empty string stands for "none".
class HVAVEncoder {
public:
    using Progress = av_encoder_progress_fn;
    using Mpeg4ArtFactory = std::function<std::unique_ptr<HVMpeg4ArtWriter>()>;

    // The splitter's driver instance, outside the converter's work slots 0 to 4.
    static constexpr int64_t kSplitterSlot = 5;

    explicit HVAVEncoder(HVGlobalData& globals);

    const std::string& encoderVersion() const { return encoderVersion_; }
    int64_t filenameType() const { return filenameType_; }
    void setFilenameType(int64_t v) { filenameType_ = v; }
    int32_t encodeIndex() const { return encodeIndex_; }
    void setEncodeIndex(int32_t v) { encodeIndex_ = v; }
    int64_t workSlot() const { return workSlot_; }
    void setWorkSlot(int64_t v) { workSlot_ = v; }
    void setSleeper(std::shared_ptr<platform::Sleeper> s) { sleeper_ = std::move(s); }
    // Replaces the MPEG-4 album-art writer (tests); an empty factory restores the tag tool.
    static void setMpeg4ArtFactory(Mpeg4ArtFactory factory);

    // Runs the vector on the work slot's driver instance on this thread: -1 when cancelled
    // before the run or when the vector cannot be passed, -2 for a work slot outside 0 to 5,
    // else the driver's result (0 success). `carried`: the tags the output carries from the
    // source, given to the driver in one metadata file (never as arguments, however many).
    int32_t runEncode(const std::vector<std::string>& args, Progress callback,
                      const converter::TagTexts& carried = {});
    // Stops the runs of every work slot (not the splitter's); every later run of this object
    // returns -1. Jobs use cancelOwnRun.
    void cancelEncode();
    // Stops only this object's run (when one is under way); every later run returns -1.
    void cancelOwnRun();
    bool isCancelled() const { return isCancel_.load(); }

    bool checkOutputFolder(const std::string& folder);
    bool checkOutputFolderIsReadonly(const std::string& outputPath) const; // true: writable
    std::string changeFilenameAndExtention(const std::string& path, const std::string& extention);
    // The name tags of the source (SourceRecord::names) for the output names; its status.
    int getMetaInfo(const converter::SourceRecord& source);
    const std::string& metaTitle() const { return metaTitle_; }
    const std::string& metaArtist() const { return metaArtist_; }
    const std::string& metaAlbum() const { return metaAlbum_; }

    std::string getTempWavePath(const std::string& outputPath) const;
    std::string getTempArtPath(const std::string& outputPath) const;
    std::string getTempM4AFile(const std::string& outputPath) const;

    // One track of a split: times in CD frames (75 a second); no length runs to the source's
    // end, and then the first tailFrames of tailSource (a pregap that opens the next file) follow.
    struct SplitCut {
        std::string source, outPath;
        int64_t startFrames = 0;
        std::optional<int64_t> lengthFrames;
        std::string tailSource;
        int64_t tailFrames = 0;
        std::string artist, album, title;
        int64_t track = 0;
    };

    // Builders: 0 when the job ran and its output was written, -1 otherwise. A failed or
    // cancelled job leaves neither its output nor its temporary files.
    int32_t convertMP3(const converter::SourceRecord& source, const std::string& bitrate,
                       const std::string& outFolder, Progress callback);
    int32_t convertAAC(const converter::SourceRecord& source, const std::string& bitrate,
                       const std::string& outFolder, Progress callback);
    int32_t convertWithFormat(const std::string& format, const converter::SourceRecord& source,
                              const std::string& sampleBit, const std::string& sampleRate,
                              const std::string& outFolder, Progress callback);
    int32_t convertRename(const converter::SourceRecord& source, const std::string& outFolder, Progress callback);
    // The split builders take the output path as given (no folder is made); the FLAC variant lets
    // the driver choose by the ".flac" name, the other follows the default format label.
    int32_t convertSplit(const SplitCut& cut, Progress callback);
    int32_t convertSplitWithFormat(const SplitCut& cut, Progress callback);

    // The output path of the last builder call (empty when none was named).
    const std::string& lastOutputPath() const { return lastOutput_; }

private:
    std::string volumeFilter() const;
    // "halvoran" "-y" "-i" input, and the options that give the output the source's tags (with
    // the record's carried texts for runEncode).
    static std::vector<std::string> mainRunHead(const std::string& input, const converter::SourceRecord& source);
    // The -map_metadata value that takes the output's tags from the source as input `index`.
    static std::string sourceTagMap(const converter::SourceRecord& source, int index);
    std::string candidatePath(const std::string& source, const std::string& outFolder) const;
    // Common first steps: the output path, or empty after a refusal (a source not held among them).
    std::string prepareOutput(const converter::SourceRecord& source, const std::string& outFolder,
                              const std::string& extension);
    std::string tempPath(const std::string& outputPath, const char* extension) const;
    std::vector<std::string> splitHead(const SplitCut& cut) const;
    int32_t runSplit(const SplitCut& cut, const std::vector<std::string>& encoderArguments, Progress callback);
    // The source's cover in a temporary file, a JPEG or PNG as it is, any other picture as PNG,
    // with its picture type; the path is empty when the source has no cover. nullopt when it has
    // one that could not be written (the job fails: an output never loses its cover silently).
    struct Art {
        std::string path;
        int type = 3;
    };
    std::optional<Art> extractArt(const converter::SourceRecord& source, const std::string& out);
    // Puts the art into the encoded MPEG-4 file under the output's name: 0, or -1 when the
    // tag tool refuses the art; without art the encoded file itself becomes the output.
    int32_t placeMpeg4(const std::string& m4a, const std::string& art, const std::string& out);
    // A regular file that holds audio.
    static bool outputWritten(const std::string& path);
    // The job's result: keeps the output only after a successful, uncancelled run; removes the
    // temporaries in every case.
    int32_t finish(const std::string& out, int32_t status, std::initializer_list<std::string> temporaries);
    int writeMpeg4Art(const std::string& m4a, const std::string& art, const std::string& out);
    void pause(double seconds);

    HVGlobalData& globals_;
    std::atomic<bool> isCancel_{false};
    std::string encoderVersion_ = "halvoran_encoder version 1.0.0";
    int64_t filenameType_ = 0;
    std::string metaTitle_, metaArtist_, metaAlbum_;
    int32_t encodeIndex_ = 1;
    int64_t workSlot_ = 0;
    std::string lastOutput_;
    std::mutex lock_;
    std::mutex runMutex_;  // guards running_ against cancelOwnRun
    bool running_ = false;
    std::shared_ptr<platform::Sleeper> sleeper_;
};
