#pragma once

#include "Converter/driver/DriverEntries.h"
#include "platform/foundation/FileReplace.h"
#include "tagging/editor/Mp3TagFrames.h"
#include "tagging/editor/TagEditMetaDic.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Rewrites the tags of an audio file through the metadata variant of the conversion driver:
// the streams are copied into the temporary of a replacement of the source with the thirteen
// tags of a TagEditMetaDic, and for MP3 and AIFF a picture file can replace the art. The write
// operations return the driver's result (0 success); a failed or refused run leaves the source
// untouched and removes its output. Runs on the caller's thread; one run at a time.
class HVMetaEncoder {
public:
    HVMetaEncoder();

    // Tags and, with a picture path, that picture as the only art; without one every audio
    // stream and no picture. Replaces the source on success.
    int saveMetaInfoWithAlbumArt(const std::string& path, const nlohmann::json& metaInfo,
                                 const std::optional<std::string>& albumArtPath);
    // Tags only; the streams are chosen by the driver. Replaces the source on success.
    int saveMetaInfo(const std::string& path, const nlohmann::json& metaInfo);
    // Tags with every audio stream and no picture. Replaces the source on success.
    int saveAudioWithTags(const std::string& path, const nlohmann::json& metaInfo);
    // One driver run; -1 (nothing run) when the vector does not fit the tool call.
    int runEncode(const std::vector<std::string>& arguments, meta_encoder_progress_fn callback);

    bool checkOutputFolder(const std::string& folder);
    std::optional<std::string> changeExtention(const std::optional<std::string>& path,
                                               const std::optional<std::string>& extention);

    // A last step of the writes: it runs on the complete output (the temporary of the source's
    // replacement, to be changed in place only) before the output takes the source's place, and
    // false leaves the source as it was.
    using Completion = std::function<bool(const std::string& source, const std::string& output)>;
    void setCompletion(Completion completion) { completion_ = std::move(completion); }

    // The file the writes replace: the one their caller locked and read (else the one locked
    // under the source's name, or found there when the write starts).
    void setSourceFile(const platform::FileIdentity& file) { sourceFile_ = file; }

    // Why the last write failed where the writer itself says (its temporary could not be made or
    // put in the source's place, its arguments did not fit); empty otherwise.
    const std::string& problem() const { return problem_; }

    const std::string& encoderVersion() const { return encoderVersion_; }
    void setEncoderVersion(std::string version) { encoderVersion_ = std::move(version); }

    // Which of the thirteen fields the writes pass as "-metadata" values: all unless set. The
    // others keep what the source holds (the driver copies the source's tags).
    using PassedFields = std::array<bool, kMetaFieldCount>;
    static constexpr PassedFields kAllFields = [] {
        PassedFields all{};
        all.fill(true);
        return all;
    }();
    void setPassedFields(const PassedFields& passed) { passed_ = passed; }

    // The fourteen "-metadata" values of a TagEditMetaDic, in writing order; of the passed
    // fields only.
    static std::vector<std::string> metadataItems(const nlohmann::json& metaInfo,
                                                  const PassedFields& passed = kAllFields);

    static std::vector<std::string> albumArtArguments(const std::string& in, const nlohmann::json& metaInfo,
                                                      const std::optional<std::string>& art,
                                                      const std::string& out, const PassedFields& passed = kAllFields);
    static std::vector<std::string> tagArguments(const std::string& in, const nlohmann::json& metaInfo,
                                                 const std::string& out, const PassedFields& passed = kAllFields);

private:
    // Runs the writer (arguments for the output path) into the temporary of a replacement of the
    // source, lets the completion complete it in place, then puts it in the source's place; a
    // failure at any step removes the temporary.
    int runAndReplace(const std::string& source, const nlohmann::json& metaInfo,
                      const std::function<std::vector<std::string>(const std::string&)>& arguments);

    std::string encoderVersion_;
    std::string problem_;
    Completion completion_;
    std::optional<platform::FileIdentity> sourceFile_;
    PassedFields passed_ = kAllFields;
};
