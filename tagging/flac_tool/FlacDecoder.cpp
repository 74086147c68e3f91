#include "tagging/flac_tool/FlacDecoder.h"

namespace vorn::flac_tool {

DecoderPtr open_flac_decoder(const std::string& file, FLAC__StreamDecoderWriteCallback write,
                             FLAC__StreamDecoderMetadataCallback metadata, FLAC__StreamDecoderErrorCallback error,
                             void* data, FLAC__StreamDecoderInitStatus& init)
{
    DecoderPtr decoder(FLAC__stream_decoder_new());
    if (!decoder)
        return decoder;
    FLAC__stream_decoder_set_md5_checking(decoder.get(), false);
    if (!metadata)
        FLAC__stream_decoder_set_metadata_ignore_all(decoder.get());
    init = FLAC__stream_decoder_init_file(decoder.get(), file.c_str(), write, metadata, error, data);
    return decoder;
}

} // namespace vorn::flac_tool
