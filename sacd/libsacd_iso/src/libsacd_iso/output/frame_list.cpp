#include "output/frame_list.h"

#include "output/track_ranges.h"

#include <algorithm>
#include <limits>

namespace sacd {

namespace {

constexpr std::uint8_t PLACE_MISSING = 0;
constexpr std::uint8_t PLACE_WHOLE = 1;
constexpr std::size_t GAPS_NAMED = 10;

std::uint8_t place_of(const std::optional<frame_loss>& loss)
{
    return loss ? static_cast<std::uint8_t>(2 + static_cast<int>(*loss)) : PLACE_WHOLE;
}

std::optional<frame_loss> loss_of(std::uint8_t place)
{
    return place >= 2 ? std::optional<frame_loss>(static_cast<frame_loss>(place - 2)) : std::nullopt;
}

const char* gap_text(const std::optional<frame_loss>& why)
{
    if (!why)
        return "missing";
    switch (*why) {
    case frame_loss::incomplete: return "incomplete";
    case frame_loss::oversized: return "too large";
    case frame_loss::cut_off: return "cut off at the end of the track's sectors";
    }
    return "";
}

track_account account_track(const area_info& area, bool timed, std::int64_t offset,
                            const std::vector<frame_record>& frames, int k)
{
    const std::size_t t = static_cast<std::size_t>(k);
    track_account account;
    account.track = k;
    std::int64_t start = 0, lo = 0, hi = std::numeric_limits<std::int64_t>::max();
    if (timed) {
        start = std::int64_t{frames_of(area.track_start_time[t])} + offset;
        lo = k == 0 ? offset : start;   // the first track's frames before its start time are its lead-in
        if (t + 1 < area.track_start_time.size())
            hi = std::int64_t{frames_of(area.track_start_time[t + 1])} + offset;
        account.declared = frames_of(area.track_length_time[t]);
    } else {
        for (const frame_record& f : frames)
            account.declared += f.track == k ? 1 : 0;
    }

    std::vector<std::uint8_t> places(account.declared, PLACE_MISSING);
    std::optional<std::int64_t> previous;
    std::uint64_t written = 0;
    for (const frame_record& f : frames) {
        const std::uint64_t index = written;
        written += f.loss ? 0 : 1;
        if (f.track != k)
            continue;
        std::int64_t place = previous ? *previous + 1 : 0;
        if (timed && f.time) {
            const std::int64_t code = *f.time;
            if (code >= lo && code < hi && (!previous || code - start > *previous))
                place = code - start;
            else
                ++account.disagreeing;
        }
        previous = place;
        if (place < 0) {
            if (!f.loss && !account.lead_in)
                account.lead_in = index;
        } else if (place < static_cast<std::int64_t>(account.declared)) {
            std::uint8_t& p = places[static_cast<std::size_t>(place)];
            if (p != PLACE_WHOLE)
                p = place_of(f.loss);
            if (!f.loss) {
                if (!account.start)
                    account.start = index;
                account.end = index + 1;
            }
        } else if (!f.loss && !account.pause) {
            account.pause = index;
        }
    }

    for (std::uint32_t i = 0; i < account.declared;) {
        const std::uint8_t p = places[i];
        std::uint32_t j = i + 1;
        while (j < account.declared && places[j] == p)
            ++j;
        if (p != PLACE_WHOLE) {
            account.lost += j - i;
            account.gaps.push_back({i, j, loss_of(p)});
        }
        i = j;
    }
    return account;
}

} // namespace

std::vector<track_account> account_tracks(const area_info& area, std::int64_t time_offset,
                                          const std::vector<frame_record>& frames, int first, int last)
{
    const bool timed = track_ranges::times_usable(area) && area.track_length_time.size() == area.track_start_time.size();
    std::vector<track_account> accounts;
    for (int k = first; k <= last; ++k)
        accounts.push_back(account_track(area, timed, time_offset, frames, k));
    return accounts;
}

bool same_places(const std::vector<track_account>& a, const std::vector<track_account>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const track_account& x, const track_account& y) {
        return x.lead_in == y.lead_in && x.start == y.start && x.end == y.end && x.pause == y.pause;
    });
}

std::string lost_frames_message(const std::string& file, const std::vector<track_account>& accounts)
{
    std::uint64_t lost = 0, declared = 0;
    std::size_t gaps = 0;
    for (const track_account& a : accounts) {
        lost += a.lost;
        declared += a.declared;
        gaps += a.gaps.size();
    }
    if (lost == 0)
        return {};
    std::string message = std::to_string(lost) + " of " + std::to_string(declared) + " frames of " + file + " were lost";
    std::size_t named = 0;
    for (const track_account& a : accounts)
        for (const track_account::gap& g : a.gaps) {
            if (named == GAPS_NAMED)
                break;
            message += (named++ ? ", track " : ": track ") + std::to_string(a.track + 1) + ": " + track_time_text(g.first)
                       + " to " + track_time_text(g.end) + " " + gap_text(g.why);
        }
    if (gaps > named)
        message += ", and " + std::to_string(gaps - named) + " more";
    return message;
}

std::vector<std::string> disagreement_messages(const std::string& file, const std::vector<track_account>& accounts)
{
    std::vector<std::string> messages;
    for (const track_account& a : accounts)
        if (a.disagreeing > 0)
            messages.push_back("track " + std::to_string(a.track + 1) + ": " + std::to_string(a.disagreeing) + " frame"
                               + (a.disagreeing > 1 ? "s" : "") + " of " + file
                               + " carry time codes that disagree with the table of contents; they were placed in the "
                                 "order they came");
    return messages;
}

} // namespace sacd
