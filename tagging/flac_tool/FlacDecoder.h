#pragma once

#include <FLAC/stream_decoder.h>

#include <memory>
#include <string>

namespace vorn::flac_tool {

struct DecoderDeleter {
    void operator()(FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete(decoder); }
};
using DecoderPtr = std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter>;

// A stream decoder on a file, MD5 checking off, that hands frames to `write` and, with a
// `metadata` callback, the STREAMINFO block (no metadata without one). Null when the decoder
// cannot be made; otherwise `init` tells whether it could be set up: a file that is not a regular
// one, or not the one this process locked under the name (platform::RewriteLock), is not opened.
DecoderPtr open_flac_decoder(const std::string& file, FLAC__StreamDecoderWriteCallback write,
                             FLAC__StreamDecoderMetadataCallback metadata, FLAC__StreamDecoderErrorCallback error,
                             void* data, FLAC__StreamDecoderInitStatus& init);

} // namespace vorn::flac_tool
