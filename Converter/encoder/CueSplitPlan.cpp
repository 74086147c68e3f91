#include "Converter/encoder/CueSplitPlan.h"

#include "core/CueTrackEntry.h"
#include "core/HVCueParser.h"

namespace converter {

namespace {

std::string textOf(const nlohmann::json& object, const char* key)
{
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return {};
    return object[key].get<std::string>();
}

} // namespace

std::vector<PlannedTrack> planCueSplit(const nlohmann::json& tracks, const std::string& folder,
                                       const std::string& artist, const std::string& album)
{
    std::vector<PlannedTrack> plan;
    if (!tracks.is_array())
        return plan;
    for (size_t i = 0; i < tracks.size(); ++i) {
        const nlohmann::json& entry = tracks[i];
        PlannedTrack track;
        track.number = static_cast<int64_t>(i) + 1;
        track.title = textOf(entry, CueTrackEntry::title);
        HVAVEncoder::SplitCut& cut = track.cut;
        cut.source = folder + "/" + textOf(entry, CueTrackEntry::filename);
        cut.startFrames = HVCueParser::startFrames(entry);
        cut.artist = artist;
        cut.album = album;
        cut.title = track.title;
        cut.track = track.number;
        if (const auto end = HVCueParser::endFrames(tracks, i)) {
            cut.lengthFrames = *end - cut.startFrames;
        } else if (i + 1 < tracks.size()) {
            const nlohmann::json& next = tracks[i + 1];
            const std::string nextSource = folder + "/" + textOf(next, CueTrackEntry::filename);
            const int64_t nextStart = HVCueParser::startFrames(next);
            if (nextSource != cut.source && nextStart > 0) {
                cut.tailSource = nextSource;
                cut.tailFrames = nextStart;
            }
        }
        plan.push_back(std::move(track));
    }
    return plan;
}

} // namespace converter
