#include "tagging/editor/MediaSamples.h"

#include "platform/foundation/Log.h"
#include "tagging/mp4_tool/HVMetaMpegAudio.h"

namespace metaedit {

bool holdsEveryMediaChunk(const std::string& source, const std::string& output, std::string& problem)
{
    const std::string differs = HVMetaMpegAudio().mediaDiffers(source, output);
    if (differs.empty())
        return true;
    problem = "the written file does not hold the media of the file: " + differs;
    platform::log("The rewrite of '" + source + "' does not hold its media: " + differs + ".");
    return false;
}

} // namespace metaedit
