#pragma once

#include <FLAC/format.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vorn::flac_tool {

enum class OperationKind {
    // shorthand: STREAMINFO
    ShowMd5sum, ShowMinBlocksize, ShowMaxBlocksize, ShowMinFramesize, ShowMaxFramesize,
    ShowSampleRate, ShowChannels, ShowBps, ShowTotalSamples,
    SetMd5sum, SetMinBlocksize, SetMaxBlocksize, SetMinFramesize, SetMaxFramesize,
    SetSampleRate, SetChannels, SetBps, SetTotalSamples,
    // shorthand: Vorbis comments
    ShowVendorTag, ShowTag, RemoveAllTags, RemoveTag, RemoveFirstTag, SetTag,
    ImportTagsFrom, ExportTagsTo,
    // shorthand: cue sheet, pictures, seek points, ReplayGain, padding
    ImportCuesheetFrom, ExportCuesheetTo, ImportPictureFrom, ExportPictureTo,
    AddSeekpoint, AddReplayGain, AddPadding,
    // major
    List, Append, Remove, RemoveAll, MergePadding, SortPadding,
};

bool isMajor(OperationKind kind);

// One queued operation; only the fields of its kind are used.
struct FlacToolOperation {
    OperationKind kind{};
    uint32_t value32 = 0;             // STREAMINFO setters, padding length
    uint64_t totalSamples = 0;        // --set-total-samples
    std::array<FLAC__byte, 16> md5{}; // --set-md5sum
    std::string fieldName;            // tag name (show/remove/set)
    std::string field;                // whole NAME=VALUE text of --set-tag
    std::string value;                // value of --set-tag (a file name with valueIsFile)
    bool valueIsFile = false;         // --set-tag-from-file
    std::string fileName;             // import/export file
    std::string specification;        // picture or joined seek-point specification
    int seekpointOperation = -1;      // cue sheet import: index of the linked seek-point operation
    int blockNumberArgument = -1;     // picture export: index of the linked --block-number argument
};

enum class ArgumentKind { BlockNumber, BlockType, ExceptBlockType, DataFormat, FromFile };

struct BlockTypeEntry {
    FLAC__MetadataType type = FLAC__METADATA_TYPE_STREAMINFO;
    bool hasApplicationId = false;
    std::array<FLAC__byte, 4> applicationId{};
};

struct FlacToolArgument {
    ArgumentKind kind{};
    std::vector<unsigned> numbers;     // BlockNumber
    std::vector<BlockTypeEntry> types; // BlockType, ExceptBlockType
    bool binary = false;               // DataFormat
    std::string fileName;              // FromFile
};

enum class WithFilename { No, Yes, Undecided };

struct FlacToolOptions {
    bool preserveModtime = false;
    WithFilename withFilename = WithFilename::Undecided;
    bool utf8Convert = true;
    bool usePadding = true;
    bool cuedSeekpoints = true;
    bool helpRequested = false;
    bool versionRequested = false;
    bool applicationDataHexdump = false;
    std::vector<FlacToolOperation> operations;
    unsigned shorthandCount = 0;
    unsigned majorCount = 0;
    bool blockTypeGiven = false;
    bool exceptBlockTypeGiven = false;
    std::vector<FlacToolArgument> arguments;
    std::vector<std::string> fileNames;
};

// Frees everything the record holds and puts it back to its defaults.
void flac_tool_release_options(FlacToolOptions& options);

} // namespace vorn::flac_tool
