#include "tagging/flac_tool/FlacDecoder.h"

#include "platform/foundation/FileReplace.h"
#include "platform/foundation/NoLinkOpen.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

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
    // Only a regular file, never waited on, and the one this process locked under the name where
    // it did: another file put at the name is never measured for it.
    const int fd = platform::openRegularFile(file);
    struct stat read {};
    const auto locked = platform::lockedFileUnder(file);
    std::FILE* opened = fd >= 0 && (!locked || (::fstat(fd, &read) == 0 && platform::identityOf(read) == *locked))
                            ? ::fdopen(fd, "rb")
                            : nullptr;
    if (!opened) {
        if (fd >= 0)
            ::close(fd);
        init = FLAC__STREAM_DECODER_INIT_STATUS_ERROR_OPENING_FILE;
        return decoder;
    }
    // The decoder closes the file it was given.
    init = FLAC__stream_decoder_init_FILE(decoder.get(), opened, write, metadata, error, data);
    return decoder;
}

} // namespace vorn::flac_tool
