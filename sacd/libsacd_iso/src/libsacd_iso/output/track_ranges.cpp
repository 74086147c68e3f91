#include "output/track_ranges.h"

#include <algorithm>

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

int track_ranges::first_frame_of(int track, const start_times& times, int from, int count) const
{
    const auto time = [&times](int i) { return times[static_cast<std::size_t>(i)]; };
    if (!times_.empty())
        for (int i = from; i < count; ++i)
            if (time(i) == times_[static_cast<std::size_t>(track)])
                return i;
    // Time codes that restart with the track, or its first one damaged to a low value, go back
    // where the track begins.
    for (int i = from + 1; i < count; ++i)
        if (time(i) && time(i - 1) && *time(i) < *time(i - 1))
            return i;
    return std::max(count - 1, 0);
}

track_ranges::owners track_ranges::owners_of(std::uint32_t sector, const start_times& times, int count) const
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
        const int begins = std::max(from, first_frame_of(track, times, from, count));
        for (int i = from; i < begins; ++i)
            result[static_cast<std::size_t>(i)] = track - 1;
        from = begins;
    }
    for (int i = from; i < count; ++i)
        result[static_cast<std::size_t>(i)] = last;
    return result;
}

} // namespace sacd
