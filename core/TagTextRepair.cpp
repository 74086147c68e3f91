#include "core/TagTextRepair.h"

#include "platform/foundation/TextEncoding.h"

#include <algorithm>
#include <array>

bool tagsMayBeLatin1(std::string_view demuxerName)
{
    // "iff" is the DSDIFF demuxer.
    static constexpr std::array<std::string_view, 5> kNames = {"mp3", "aiff", "wav", "dsf", "iff"};
    return std::find(kNames.begin(), kNames.end(), demuxerName) != kNames.end();
}

std::string repairTagText(std::string_view utf8, bool storedAsLatin1)
{
    if (storedAsLatin1) {
        if (const auto latin1 = platform::text::toLatin1(utf8)) {
            const auto korean = platform::text::decodeEucKr(*latin1);
            if (korean && *korean != utf8)
                return *korean;
        }
    }
    return std::string(utf8);
}
