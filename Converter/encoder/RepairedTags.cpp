/*
 * Opens the source with openInput and, while InputContext keeps it open, returns repairedTagValues
 * for it, or nothing when it cannot be opened.
 */
#include "Converter/encoder/RepairedTags.h"

#include "core/FileTags.h"
#include "core/StreamOpen.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace converter {

TagTexts repairedSourceTags(const std::string& path)
{
    AVFormatContext* raw = nullptr;
    if (openInput(&raw, path) < 0)
        return {};
    const InputContext context(raw);
    return repairedTagValues(raw, path);
}

} // namespace converter
