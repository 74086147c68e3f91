/*
 * Gathers each track's first sector and start time for an area, checks its table of contents for a
 * self-contradiction, and assigns each frame to a track as sectors are fed in. A track_ranges is
 * built per area with the offset from area_time_offset. A track_cursor borrows it, begins at the
 * track whose range holds the job's first sector, and keeps its current track and the previous
 * frame's code between calls to next. So next must see the job's sectors in ascending order.
 */
#include "output/track_ranges.h"

#include <algorithm>
#include <cstdio>

namespace sacd {

track_ranges::track_ranges(const area_info& area, std::int64_t time_offset) : first_(area.track_start), offset_(time_offset)
{
    // Track 0 begins at the area's start from the table of contents rather than at its listed
    // sector, so frames before the listed start still count as track 0's.
    if (!first_.empty())
        first_[0] = area.toc.track_start;
    // Start times are kept only when usable; otherwise timed() is false and tracks change by
    // sector alone.
    if (times_usable(area))
        for (const time_code& t : area.track_start_time)
            times_.push_back(frames_of(t));
}

bool track_ranges::times_usable(const area_info& area)
{
    const auto& times = area.track_start_time;
    if (times.size() != area.track_start.size())
        return false;
    // Strictly increasing: equal neighbours such as 0, 4500, 4500 make every time unusable.
    for (std::size_t k = 1; k < times.size(); ++k)
        if (frames_of(times[k]) <= frames_of(times[k - 1]))
            return false;
    return true;
}

bool track_ranges::start_damaged(const area_info& area, int track)
{
    return track >= 0 && static_cast<std::size_t>(track) < area.track_start_damage.size()
           && !area.track_start_damage[static_cast<std::size_t>(track)].empty();
}

std::string track_ranges::contradiction(const area_info& area, int track)
{
    if (!times_usable(area) || area.track_length_time.size() != area.track_start.size())
        return {};
    // Checks the track and the one before it (for track 0, itself only), stopping before the last
    // track, since each check compares a track with the next one's start.
    for (std::size_t k = track > 0 ? static_cast<std::size_t>(track) - 1 : 0;
         k <= static_cast<std::size_t>(track) && k + 1 < area.track_start.size(); ++k) {
        // A damaged entry's sector cannot be relied on, so no contradiction is drawn from it.
        if (start_damaged(area, static_cast<int>(k)) || start_damaged(area, static_cast<int>(k) + 1))
            continue;
        const std::uint32_t first = k == 0 ? area.toc.track_start : area.track_start[k];
        const std::uint32_t declared = frames_of(area.track_length_time[k]);
        // A track whose next one starts on or before its own first sector can hold only the frames
        // beginning in that sector, at most MAX_STARTS (7), so declaring 8 or more contradicts;
        // the message numbers tracks from 1.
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

track_cursor::track_cursor(const track_ranges& ranges, std::uint32_t first_sector) : ranges_(ranges)
{
    // The earliest track whose sectors hold the first: its range reaches the next one's first.
    const int n = static_cast<int>(ranges.tracks());
    // Stops before a track whose first sector equals first_sector: that sector also ends the
    // earlier track's range, and next decides frame by frame whether the later track begins in it.
    while (track_ + 1 < n && ranges.first_sector(track_ + 1) < first_sector)
        ++track_;
}

track_ranges::owners track_cursor::next(std::uint32_t sector, const track_ranges::start_times& times, int count,
                                        std::vector<track_ranges::guessed_start>* guesses)
{
    using guess = track_ranges::guess;
    track_ranges::owners result{};
    const int n = static_cast<int>(ranges_.tracks());
    // Whether frame i's code equals the track's start code with the offset; always false without
    // usable times.
    const auto carries = [&](int i, int track) {
        return ranges_.timed() && times[static_cast<std::size_t>(i)]
               && std::int64_t{*times[static_cast<std::size_t>(i)]} == ranges_.start_code(track);
    };
    // Before the next track's first sector, its start time begins it only where the codes run
    // into it: a damaged code may read as that time.
    const auto in_turn = [&](int track) { return last_code_ && std::int64_t{*last_code_} + 1 == ranges_.start_code(track); };
    // Several tracks may be passed for one frame, as where short tracks share a sector.
    for (int i = 0; i < count; ++i) {
        while (track_ + 1 < n) {
            const int next = track_ + 1;
            const std::uint32_t first = ranges_.first_sector(next);
            // Moves on where the frame carries the next start time at or after that track's first
            // sector, or earlier when the previous code is one less, or wherever the sector lies
            // past the next track's first sector.
            if ((carries(i, next) && (sector >= first || in_turn(next))) || sector > first) {
                ++track_;
                continue;
            }
            if (sector < first)
                break;
            // The next track's first sector: its start time later in it, else a guess.
            bool later = false;
            // A later frame of this sector carrying the start time begins the track, so this frame
            // stays with the current one.
            for (int j = i + 1; j < count; ++j)
                later = later || carries(j, next);
            if (later)
                break;
            // Where the codes go back within the sector (a lower code in an earlier sector may
            // be a damaged one of the track going on).
            guess how = guess::time_codes_go_back;
            int begins = -1;
            // Starting at max(i, 1) gives every j a frame before it and keeps the drop at or after
            // frame i.
            for (int j = std::max(i, 1); j < count && begins < 0; ++j) {
                const auto& code = times[static_cast<std::size_t>(j)];
                const auto& before = times[static_cast<std::size_t>(j - 1)];
                if (code && before && *code < *before)
                    begins = j;
            }
            // No drop in the codes: the sector's last frame start begins the next track, e.g.
            // count 5 gives 4, so frames 0 to 3 stay.
            if (begins < 0) {
                how = guess::last_frame_start;
                begins = std::max(count - 1, i);
            }
            // Only the frame where the guessed beginning lies moves on; frames before it stay, and
            // the loop moves the track when it reaches that frame.
            if (begins != i)
                break;
            if (guesses)
                guesses->push_back({next, how});
            ++track_;
        }
        result[static_cast<std::size_t>(i)] = track_;
        // Kept across calls so in_turn can judge the first frame of the following sector.
        last_code_ = times[static_cast<std::size_t>(i)];
    }
    return result;
}

std::string track_time_text(std::uint64_t frames)
{
    char text[48];
    // E.g. 4537 frames: 60 seconds and 37 frames, "00:01:00.37".
    const std::uint64_t seconds = frames / 75;
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu.%02llu", static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60),
                  static_cast<unsigned long long>(frames % 75));
    return text;
}

} // namespace sacd
