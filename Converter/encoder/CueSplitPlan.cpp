/*
 * Turns a parsed cue sheet's track list into one planned cut per track, resolving each FILE name
 * to a source path in the sheet's folder. planCueSplit walks the tracks in order and asks a
 * Sources cache for each track's file. Where a track has no end in its own file, it also asks for
 * the next track's file. The cache's map owns the optional paths it hands out by reference.
 */
#include "Converter/encoder/CueSplitPlan.h"

#include "core/CueFiles.h"
#include "core/CueTrackEntry.h"
#include "core/HVCueParser.h"

#include <map>

namespace converter {

namespace {

// Empty for a non-object entry, a missing key or a value that is not a string.
std::string textOf(const nlohmann::json& object, const char* key)
{
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return {};
    return object[key].get<std::string>();
}

// The sources of a sheet's FILE names, each looked up once: nullopt for a name outside the folder.
class Sources {
public:
    explicit Sources(const std::string& folder) : folder_(folder), lookup_(folder) {}

    const std::optional<std::string>& of(const std::string& name)
    {
        const auto known = sources_.find(name);
        if (known != sources_.end())
            return known->second;
        std::optional<std::string> source;
        const cuefile::Lookup::Result found = lookup_.find(name);
        if (found.where != cuefile::Lookup::Where::Outside)
            source = folder_ + "/" + found.name;
        // The reference stays valid across later calls because std::map elements do not move on
        // insertion. planCueSplit keeps one track's source while asking for the next track's.
        return sources_.emplace(name, std::move(source)).first->second;
    }

private:
    std::string folder_;
    cuefile::Lookup lookup_;
    std::map<std::string, std::optional<std::string>> sources_;
};

} // namespace

std::vector<PlannedTrack> planCueSplit(const nlohmann::json& tracks, const std::string& folder,
                                       const std::string& artist, const std::string& album)
{
    std::vector<PlannedTrack> plan;
    if (!tracks.is_array())
        return plan;
    Sources sources(folder);
    for (size_t i = 0; i < tracks.size(); ++i) {
        const nlohmann::json& entry = tracks[i];
        PlannedTrack track;
        track.number = static_cast<int64_t>(i) + 1;
        track.title = textOf(entry, CueTrackEntry::title);
        HVAVEncoder::SplitCut& cut = track.cut;
        const std::string name = textOf(entry, CueTrackEntry::filename);
        const std::optional<std::string>& source = sources.of(name);
        if (source)
            cut.source = *source;
        else
            track.outsideFile = name;
        cut.startFrames = HVCueParser::startFrames(entry);
        // A compilation's track has a performer of its own; the album's goes where it has none.
        const std::string performer = textOf(entry, CueTrackEntry::performer);
        cut.artist = performer.empty() ? artist : performer;
        cut.album = album;
        cut.title = track.title;
        cut.track = track.number;
        // With an end in the same file, the length is the difference. Otherwise the track runs to
        // its file's end, and a next track in another file starting after frame 0 adds that file's
        // first frames as a tail. For example, a next track at frame 150 of b.wav gives tailSource
        // b.wav and tailFrames 150.
        if (const auto end = HVCueParser::endFrames(tracks, i)) {
            cut.lengthFrames = *end - cut.startFrames;
        } else if (i + 1 < tracks.size()) {
            const nlohmann::json& next = tracks[i + 1];
            const std::optional<std::string>& nextSource = sources.of(textOf(next, CueTrackEntry::filename));
            const int64_t nextStart = HVCueParser::startFrames(next);
            if (nextSource && *nextSource != cut.source && nextStart > 0) {
                cut.tailSource = *nextSource;
                cut.tailFrames = nextStart;
            }
        }
        plan.push_back(std::move(track));
    }
    return plan;
}

} // namespace converter
