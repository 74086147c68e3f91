/*
 * Measures ReplayGain for a set of FLAC files treated as one album, then writes reference, title
 * and album tags into each file. flac_tool_replay_gain_pass first runs the same checks as the
 * precheck. Those checks are a STREAMINFO-only read of every file, which requires a matching rate,
 * resolution and channel count the analysis supports, and a test that every file is writable. It
 * then locks all files and decodes each one in turn into one shared ReplayGainAnalysis through
 * libFLAC callbacks that share an AnalysisState. It records each file's title gain and peak, takes
 * the album values from the same analysis, and finally stores the tags file by file. Every failure
 * prints to io.err and returns false.
 */
#include "platform/foundation/FileReplace.h"
#include "tagging/flac_tool/FlacChain.h"
#include "tagging/flac_tool/FlacDecoder.h"
#include "tagging/flac_tool/FlacNames.h"
#include "tagging/flac_tool/ReplayGainAnalysis.h"
#include "tagging/flac_tool/ReplayGainTags.h"
#include "tagging/flac_tool/ShorthandOperations.h"

#include <FLAC/stream_decoder.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace vorn::flac_tool {
namespace {

// The three STREAMINFO values that must agree across all files and across every frame of a file;
// all zero until filled.
struct StreamFormat {
    unsigned sampleRate = 0;
    unsigned bitsPerSample = 0;
    unsigned channels = 0;
};

// Shared by onMetadata, onFrame and onError through the decoder's client data pointer for one
// file's decode; once failed is set it stays set and makes the next frame abort.
struct AnalysisState {
    ReplayGainAnalysis* analysis = nullptr;
    StreamFormat format;
    bool failed = false;
};

// Only STREAMINFO is used. An unsupported channel count or rate does not stop the decode here; it
// sets failed, which the first onFrame call turns into an abort.
void onMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* data)
{
    auto* st = static_cast<AnalysisState*>(data);
    if (block->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;
    const FLAC__StreamMetadata_StreamInfo& si = block->data.stream_info;
    st->format = {si.sample_rate, si.bits_per_sample, si.channels};
    if ((si.channels != 1 && si.channels != 2) || !ReplayGainAnalysis::isValidSampleRate(si.sample_rate))
        st->failed = true;
}

// A frame whose header differs from STREAMINFO in channels, bits or rate aborts the decode. For
// example, a 48000 Hz frame in a 44100 Hz stream aborts, because the analysis was set up for the
// one common rate.
FLAC__StreamDecoderWriteStatus onFrame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                       const FLAC__int32* const buffer[], void* data)
{
    auto* st = static_cast<AnalysisState*>(data);
    const FLAC__FrameHeader& h = frame->header;
    if (st->failed || h.channels != st->format.channels || h.bits_per_sample != st->format.bitsPerSample ||
        h.sample_rate != st->format.sampleRate) {
        st->failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // The analysis keeps accumulating across calls and files; the caller reads the title values
    // after the whole file has been fed.
    st->analysis->analyzeFrame(buffer, h.channels, h.bits_per_sample, h.blocksize);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// Every decoder error marks the file failed, even when the decoder itself would carry on, so
// analyzeFile checks st.failed as well as the decode's return value.
void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
{
    static_cast<AnalysisState*>(data)->failed = true;
}

// Decodes one file into the analysis; null on success, else the reason.
const char* analyzeFile(const std::string& file, ReplayGainAnalysis& analysis)
{
    AnalysisState st;
    st.analysis = &analysis;
    FLAC__StreamDecoderInitStatus init{};
    // A null decoder is reported as an allocation failure, before the init status is looked at.
    const DecoderPtr decoder = open_flac_decoder(file, onFrame, onMetadata, onError, &st, init);
    if (!decoder)
        return "memory allocation error";
    if (init != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return "initializing decoder";
    // The decode may return true after onError or onMetadata set failed, so both must be clear for
    // success.
    if (!FLAC__stream_decoder_process_until_end_of_stream(decoder.get()) || st.failed)
        return "decoding file";
    return nullptr;
}

// The file's STREAMINFO block, read as the decoder reads the file (a regular file, never waited
// on); nullopt when it cannot be read.
std::optional<FLAC__StreamMetadata_StreamInfo> streamInfo(const std::string& file)
{
    std::optional<FLAC__StreamMetadata_StreamInfo> info;
    // The lambdas capture nothing, so they convert to plain function pointers; the optional itself
    // travels as the client data.
    const auto onBlock = [](const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* data) {
        if (block->type == FLAC__METADATA_TYPE_STREAMINFO)
            *static_cast<std::optional<FLAC__StreamMetadata_StreamInfo>*>(data) = block->data.stream_info;
    };
    // Only metadata is processed, so any frame that reaches this callback just stops the decode.
    const auto onFrame = [](const FLAC__StreamDecoder*, const FLAC__Frame*, const FLAC__int32* const[], void*) {
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    };
    // Decoder errors are ignored here; a file without a readable STREAMINFO still leaves info
    // empty and gives nullopt.
    const auto onError = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};
    FLAC__StreamDecoderInitStatus init{};
    const DecoderPtr decoder = open_flac_decoder(file, onFrame, onBlock, onError, &info, init);
    if (!decoder || init != FLAC__STREAM_DECODER_INIT_STATUS_OK
        || !FLAC__stream_decoder_process_until_end_of_metadata(decoder.get()))
        return std::nullopt;
    return info;
}

// The first file sets common; every later file must match it in rate, then resolution, then
// channels, and the first mismatch is reported and ends the check. With no file names the function
// returns true and common stays zero.
bool checkFormats(const FlacToolOptions& options, const ToolIo& io, StreamFormat& common)
{
    bool first = true;
    for (const std::string& file : options.fileNames) {
        const char* f = file.c_str();
        const std::optional<FLAC__StreamMetadata_StreamInfo> info = streamInfo(file);
        if (!info) {
            std::fprintf(io.err, "%s: ERROR: can't open file or get STREAMINFO block\n", f);
            return false;
        }
        const FLAC__StreamMetadata_StreamInfo& si = *info;
        if (first) {
            common = {si.sample_rate, si.bits_per_sample, si.channels};
            first = false;
        } else if (si.sample_rate != common.sampleRate) {
            std::fprintf(io.err, "%s: ERROR: sample rate of %u Hz does not match previous files' %u Hz\n", f,
                         si.sample_rate, common.sampleRate);
            return false;
        } else if (si.bits_per_sample != common.bitsPerSample) {
            std::fprintf(io.err, "%s: ERROR: resolution of %u bps does not match previous files' %u bps\n", f,
                         si.bits_per_sample, common.bitsPerSample);
            return false;
        } else if (si.channels != common.channels) {
            std::fprintf(io.err, "%s: ERROR: # channels (%u) does not match previous files' (%u)\n", f, si.channels,
                         common.channels);
            return false;
        }
        // The support checks run for every file, after the match checks, so a mismatch is reported
        // ahead of an unsupported rate.
        if (!ReplayGainAnalysis::isValidSampleRate(si.sample_rate)) {
            std::fprintf(io.err, "%s: ERROR: sample rate of %u Hz is not supported\n", f, si.sample_rate);
            return false;
        }
        if (si.channels != 1 && si.channels != 2) {
            std::fprintf(io.err, "%s: ERROR: # of channels (%u) is not supported, must be 1 or 2\n", f, si.channels);
            return false;
        }
    }
    return true;
}

// Whether every file may take the tags, tested before any is measured: a read-only file is
// refused as every other rewrite refuses it, and then no file of the album gets tags.
bool checkWritable(const FlacToolOptions& options, const ToolIo& io)
{
    for (const std::string& file : options.fileNames)
        if (!flac_file_is_writable(file)) {
            flac_tool_report_chain_error(io.err, FLAC__METADATA_CHAIN_STATUS_NOT_WRITABLE,
                                         "%s: ERROR: writing FLAC file", file);
            return false;
        }
    return true;
}

} // namespace

// The common format is found here only to be checked, and is then discarded.
bool flac_tool_replay_gain_precheck(const FlacToolOptions& options, const ToolIo& io)
{
    StreamFormat format;
    return checkFormats(options, io, format) && checkWritable(options, io);
}

bool flac_tool_replay_gain_pass(const FlacToolOptions& options, const ToolIo& io)
{
    StreamFormat format;
    if (!checkFormats(options, io, format) || !checkWritable(options, io))
        return false;
    // Held from before a file's audio is measured until its tags are written, so that the tags
    // go into the very file measured (the decoder reads only the file locked); taken in one order
    // (by inode) so that two runs over the same files cannot wait for each other.
    std::vector<std::size_t> order(options.fileNames.size());
    // Each file's stat result; the comparator orders by device first, then by inode within a
    // device.
    std::vector<struct stat> found(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
        ::stat(options.fileNames[i].c_str(), &found[i]);
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::tie(found[a].st_dev, found[a].st_ino) < std::tie(found[b].st_dev, found[b].st_ino);
    });
    // Locks are stored at each file's original index but taken in inode order. Every one stays
    // held until this function returns. On a refusal, the locks taken so far go out of scope with
    // the vector.
    std::vector<std::optional<platform::RewriteLock>> locks(order.size());
    for (const std::size_t i : order) {
        const platform::RewriteLock& lock = locks[i].emplace(options.fileNames[i]);
        if (lock.refused()) {
            std::fprintf(io.err, "%s: ERROR: %s; no file was changed\n", options.fileNames[i].c_str(), lock.error().c_str());
            return false;
        }
    }
    // Initialised at the rate checkFormats proved common to all files, which is also the rate
    // onFrame enforces for every frame.
    ReplayGainAnalysis analysis;
    if (!analysis.init(format.sampleRate)) {
        std::fprintf(io.err, "internal error\n");
        return false;
    }
    // Indexed like options.fileNames, one entry per file in the order the files are analysed.
    std::vector<float> titleGains, titlePeaks;
    for (const std::string& file : options.fileNames) {
        if (const char* reason = analyzeFile(file, analysis)) {
            std::fprintf(io.err, "%s: ERROR: during analysis (%s)\n", file.c_str(), reason);
            return false;
        }
        titleGains.push_back(analysis.titleGain());
        titlePeaks.push_back(analysis.takeTitlePeak());
        // No gain can be measured from less than one window of audio: no tag rather than a made-up one.
        if (titleGains.back() == ReplayGainAnalysis::kNotEnoughSamples) {
            std::fprintf(io.err, "%s: ERROR: during analysis (the file holds less than one 50 ms window of audio)\n",
                         file.c_str());
            return false;
        }
    }
    // Read only after every file has gone through the same analysis object, so the album values
    // cover the whole set.
    const float albumGain = analysis.albumGain();
    const float albumPeak = analysis.takeAlbumPeak();
    // Each file receives the reference, title and album sets in that order. A failure stops the
    // loop, and the files already written keep their new tags.
    for (size_t i = 0; i < options.fileNames.size(); ++i) {
        const std::string& file = options.fileNames[i];
        const std::string failure = store_replay_gain_file(file,
                                                           {{ReplayGainTagSet::Reference},
                                                            {ReplayGainTagSet::Title, titleGains[i], titlePeaks[i]},
                                                            {ReplayGainTagSet::Album, albumGain, albumPeak}},
                                                           options.preserveModtime);
        if (!failure.empty()) {
            std::fprintf(io.err, "%s: ERROR: writing tags (%s)\n", file.c_str(), failure.c_str());
            return false;
        }
    }
    return true;
}

} // namespace vorn::flac_tool
