#include "output/track_ranges.h"

#include <algorithm>
#include <cstdio>

namespace sacd {

track_ranges::track_ranges(const area_info& area) : first_(area.track_start)
{
    if (!first_.empty())
        first_[0] = area.toc.track_start;
    if (times_usable(area))
        for (const time_code& t : area.track_start_time)
            times_.push_back(frames_of(t));
}

bool track_ranges::times_usable(const area_info& area)
{
    const auto& times = area.track_start_time;
    if (times.size() != area.track_start.size())
        return false;
    for (std::size_t k = 1; k < times.size(); ++k)
        if (frames_of(times[k]) <= frames_of(times[k - 1]))
            return false;
    return true;
}

std::string track_ranges::contradiction(const area_info& area)
{
    if (!times_usable(area) || area.track_length_time.size() != area.track_start.size())
        return {};
    for (std::size_t k = 0; k + 1 < area.track_start.size(); ++k) {
        const std::uint32_t first = k == 0 ? area.toc.track_start : area.track_start[k];
        const std::uint32_t declared = frames_of(area.track_length_time[k]);
        if (area.track_start[k + 1] <= first && declared > static_cast<std::uint32_t>(MAX_STARTS)) {
            char text[256];
            std::snprintf(text, sizeof text,
                          "track %zu starts on the same sector as track %zu (%u), yet the table of contents declares %u "
                          "frames for it (from %s), more than can begin in one sector",
                          k + 1, k + 2, area.track_start[k + 1], declared,
                          track_time_text(frames_of(area.track_start_time[k])).c_str());
            return text;
        }
    }
    return {};
}

int track_ranges::first_frame_of(int track, const start_times& times, int from, int count, guess& how) const
{
    const auto time = [&times](int i) { return times[static_cast<std::size_t>(i)]; };
    how = guess::none;
    if (!times_.empty()) {
        const std::int64_t start = std::int64_t{times_[static_cast<std::size_t>(track)]} + offset_;
        for (int i = from; i < count; ++i)
            if (time(i) && std::int64_t{*time(i)} == start)
                return i;
    }
    // Time codes that restart with the track, or its first one damaged to a low value, go back
    // where the track begins.
    how = guess::time_codes_go_back;
    for (int i = from + 1; i < count; ++i)
        if (time(i) && time(i - 1) && *time(i) < *time(i - 1))
            return i;
    how = guess::last_frame_start;
    return std::max(count - 1, 0);
}

track_ranges::owners track_ranges::owners_of(std::uint32_t sector, const start_times& times, int count,
                                             std::vector<guessed_start>* guesses) const
{
    owners result{};
    if (first_.empty())
        return result;
    // The tracks whose sectors hold this one: from the last that starts at or before it (last)
    // back over those whose range ends on it (first).
    const auto after = std::upper_bound(first_.begin(), first_.end(), sector);
    const int last = std::max(0, static_cast<int>(after - first_.begin()) - 1);
    int first = last;
    while (first > 0 && first_[static_cast<std::size_t>(first)] == sector)
        --first;

    int from = 0;   // the first frame not given to an earlier track
    for (int track = first + 1; track <= last; ++track) {
        guess how = guess::none;
        const int begins = std::max(from, first_frame_of(track, times, from, count, how));
        if (how != guess::none && guesses && count > 0)
            guesses->push_back({track, how});
        for (int i = from; i < begins; ++i)
            result[static_cast<std::size_t>(i)] = track - 1;
        from = begins;
    }
    for (int i = from; i < count; ++i)
        result[static_cast<std::size_t>(i)] = last;
    return result;
}

std::string track_time_text(std::uint64_t frames)
{
    char text[48];
    const std::uint64_t seconds = frames / 75;
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu.%02llu", static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60),
                  static_cast<unsigned long long>(frames % 75));
    return text;
}

} // namespace sacd
