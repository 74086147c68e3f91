#pragma once

#include <FLAC/metadata.h>

#include <initializer_list>
#include <optional>
#include <string>

namespace vorn::flac_tool {

inline constexpr double kReplayGainReferenceLoudness = 89.0;

// The tags one store writes: REPLAYGAIN_REFERENCE_LOUDNESS; REPLAYGAIN_ALBUM_GAIN and _PEAK;
// REPLAYGAIN_TRACK_GAIN and _PEAK.
enum class ReplayGainTagSet { Reference, Album, Title };

// Replaces the set's tags in a VORBIS_COMMENT block (every entry of each name removed first);
// the numbers are written with a "." whatever the locale. The reference set ignores gain and
// peak. False when memory ran out.
bool store_replay_gain_tags(FLAC__StreamMetadata* block, ReplayGainTagSet set, double gain, double peak);

struct ReplayGainStore {
    ReplayGainTagSet set;
    double gain = 0;
    double peak = 0;
};

// Stores the sets, in order, into a FLAC file (its VORBIS_COMMENT block, made when missing) and
// writes it. Empty on success, else the reason.
std::string store_replay_gain_file(const std::string& file, std::initializer_list<ReplayGainStore> stores,
                                   bool preserveModtime);

struct ReplayGainReading {
    double reference = kReplayGainReferenceLoudness;
    double gain = 0;
    double peak = 0;
};

// The reference loudness, gain and peak a VORBIS_COMMENT block holds: the album's or the
// title's as asked, the other kind when the asked one lacks a gain or a peak. nullopt when
// neither kind has both.
std::optional<ReplayGainReading> read_replay_gain(const FLAC__StreamMetadata* block, bool album);

// 10^((gain + preamp) / 20), at most 1 / peak when clipping is to be prevented.
double replay_gain_scale_factor(double gain, double preamp, double peak, bool preventClipping);

} // namespace vorn::flac_tool
