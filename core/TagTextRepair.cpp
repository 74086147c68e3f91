/*
 * Decides which demuxers' tags may hold Latin-1 bytes, and turns tag text into UTF-8 through the
 * undeclared-text decoder, using the file's code page when one is known.
 */
#include "core/TagTextRepair.h"

#include "platform/foundation/TextEncoding.h"
#include "platform/foundation/UndeclaredText.h"

#include <algorithm>
#include <array>

bool tagsMayBeLatin1(std::string_view demuxerName)
{
    // "iff" is the DSDIFF demuxer.
    static constexpr std::array<std::string_view, 5> kNames = {"mp3", "aiff", "wav", "dsf", "iff"};
    return std::find(kNames.begin(), kNames.end(), demuxerName) != kNames.end();
}

std::string repairTagText(std::string_view text, bool storedAsLatin1, std::optional<platform::text::CodePage> tagPage)
{
    if (storedAsLatin1)
        if (const auto latin1 = platform::text::toLatin1(text)) {
            // Bytes that already form valid UTF-8 skip the code page and go to the general
            // decoder.
            if (tagPage && !platform::text::isValidUtf8(*latin1))
                if (std::optional<std::string> read = platform::text::readInCodePage(*latin1, *tagPage))
                    return *std::move(read);
            return platform::text::decodeUndeclaredText(*latin1);
        }
    return platform::text::decodeUndeclaredText(text);
}
