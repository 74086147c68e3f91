/*
 * Builds each track's account from a job's frame records: where each frame falls in track time,
 * which declared places got no whole frame, and where the track's whole frames sit among all the
 * job's written frames. account_tracks calls account_track once per track. account_track first
 * fixes the track's time window, from track times or from its own codes. It then places each frame
 * in order, marks one byte per declared place, and groups the places that are not whole into gaps.
 * The message builders only read finished accounts, except declared_frames and length_overlap,
 * which read the table of contents directly.
 */
#include "output/frame_list.h"

#include "output/track_ranges.h"

#include <algorithm>
#include <limits>

namespace sacd {

namespace {

// Holds one byte per declared place: PLACE_MISSING until a frame lands there, PLACE_WHOLE once a
// whole frame does, and 2 plus the frame_loss value for a damaged frame (see place_of).
constexpr std::uint8_t PLACE_MISSING = 0;
constexpr std::uint8_t PLACE_WHOLE = 1;
// At most this many gaps or frame numbers are named in one message; the rest are only counted.
constexpr std::size_t GAPS_NAMED = 10;

// Encodes a frame's outcome as a place byte: none (whole) gives 1, incomplete gives 2, oversized 3
// and cut_off 4, so no damaged frame can collide with PLACE_MISSING.
std::uint8_t place_of(const std::optional<frame_loss>& loss)
{
    return loss ? static_cast<std::uint8_t>(2 + static_cast<int>(*loss)) : PLACE_WHOLE;
}

// Inverts place_of for bytes 2 and up; both 0 and 1 give none, which gap readers take as missing,
// because whole places never form a gap.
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

// next_code is only a fallback for the next track's first code: the code of any later track's
// frame in frames replaces it. damaged lets a track without times reach up to that code.
track_account account_track(const area_info& area, const track_ranges& ranges, const std::vector<frame_record>& frames, int k,
                            std::optional<std::uint32_t> next_code, bool damaged)
{
    track_account account;
    account.track = k;
    // Uses track times only when ranges has them and the area lists one length per track;
    // otherwise the track's window comes from its own codes.
    const bool timed = ranges.timed() && area.track_length_time.size() == ranges.tracks();
    // Without track times the track's time counts from its first frame's code, and what it
    // declares runs to its last frame's, or (where sectors were damaged) up to the next track's
    // first code when that is later: a gap in the codes is still a loss.
    std::int64_t start = 0, lo = 0, hi = std::numeric_limits<std::int64_t>::max();
    if (timed) {
        start = ranges.start_code(k);
        lo = k == 0 ? ranges.time_offset() : start;   // the first track's frames before its start are its lead-in
        // The next track's start bounds the codes from above; the last track keeps the maximum, so
        // any code at or past its start fits.
        if (static_cast<std::size_t>(k) + 1 < ranges.tracks())
            hi = ranges.start_code(k + 1);
        account.declared = declared_frames(area, k);
    } else {
        // Without times, the track's first frame that carries a code fixes both start and lo, so
        // that frame takes place 0.
        for (const frame_record& f : frames)
            if (f.track == k && f.time) {
                start = lo = *f.time;
                break;
            }
    }

    // Each frame's place in track time, in order.
    std::optional<std::int64_t> previous;
    for (const frame_record& f : frames) {
        if (f.track != k)
            continue;
        std::int64_t place = previous ? *previous + 1 : 0;
        // A frame without a code takes the default place and is not counted as disagreeing.
        if (f.time) {
            const std::int64_t code = *f.time;
            // Takes a code only if it lies in [lo, hi), moves strictly past the previous place,
            // and does not run ahead unless damage came between. Example: previous 9 and code less
            // start 12; without after_damage the frame takes place 10 and counts as disagreeing,
            // with after_damage it takes 12 and leaves 10 and 11 empty.
            if (code >= lo && code < hi && (!previous || code - start > *previous) && (code - start <= place || f.after_damage))
                place = code - start;
            else if (timed || previous)
                ++account.disagreeing;
        }
        previous = place;
        account.places.push_back(place);
    }
    if (!timed && !account.places.empty()) {
        // Without times the length runs to one past the last place, so places 0 to 499 give 500.
        std::int64_t end = *previous + 1;
        for (const frame_record& f : frames)
            if (f.track > k && f.time) {
                next_code = f.time;
                break;
            }
        // The next track's first code lengthens the track only where sectors were damaged. For
        // example, start 1000, end 500 and next code 1600 give 600 declared frames, so places 500
        // to 599 become one missing gap.
        if (damaged && next_code && std::int64_t{*next_code} - start > end)
            end = std::int64_t{*next_code} - start;
        account.declared = static_cast<std::uint32_t>(std::max<std::int64_t>(end, 0));
    }

    // Every declared place starts out missing; frames before or past the declared range get no
    // byte.
    std::vector<std::uint8_t> places(account.declared, PLACE_MISSING);
    std::uint64_t written = 0;
    std::size_t next = 0;
    for (const frame_record& f : frames) {
        // index is the frame's number among all the job's whole frames, of every track, taken
        // before this frame is counted.
        const std::uint64_t index = written;
        written += f.loss ? 0 : 1;
        if (f.track != k)
            continue;
        // places holds one entry for each frame of track k, in the same order, so next walks it in
        // step with this loop.
        const std::int64_t place = account.places[next++];
        // Negative places are lead-in; they arise only for track 0 with track times, from codes
        // between the time offset and the track's start.
        if (place < 0) {
            if (!f.loss && !account.lead_in)
                account.lead_in = index;
        } else if (place < static_cast<std::int64_t>(account.declared)) {
            std::uint8_t& p = places[static_cast<std::size_t>(place)];
            // A whole frame always takes its place. A damaged frame marks the place only while no
            // whole frame has, so the later of two damaged frames gives the reason.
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

    // Groups runs of equal bytes; each run that is not whole becomes one gap, and its length is
    // added to lost. Example: whole, missing, missing, oversized, whole gives [1,3) missing and
    // [3,4) too large, with lost 3.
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

// Only the last track gets next_code, since each earlier track finds the next track's first code
// among the frames themselves.
std::vector<track_account> account_tracks(const area_info& area, const track_ranges& ranges,
                                          const std::vector<frame_record>& frames, int first, int last,
                                          std::optional<std::uint32_t> next_code, bool damaged)
{
    std::vector<track_account> accounts;
    for (int k = first; k <= last; ++k)
        accounts.push_back(account_track(area, ranges, frames, k, k == last ? next_code : std::nullopt, damaged));
    return accounts;
}

// Caps the length from frames_of at the distance to the next track's start: length 1000 with
// starts 0 and 900 gives 900. The last track keeps its length; unusable times or time lists of
// different sizes give 0.
std::uint32_t declared_frames(const area_info& area, int track)
{
    const std::size_t k = static_cast<std::size_t>(track);
    if (!track_ranges::times_usable(area) || k >= area.track_length_time.size()
        || area.track_length_time.size() != area.track_start_time.size())
        return 0;
    const std::uint32_t length = frames_of(area.track_length_time[k]);
    if (k + 1 == area.track_start_time.size())
        return length;
    return std::min(length, frames_of(area.track_start_time[k + 1]) - frames_of(area.track_start_time[k]));
}

// Returns empty for the last track and when times are unusable, since there is no next start to
// overlap.
std::string length_overlap(const std::string& file, const area_info& area, int track)
{
    const std::size_t k = static_cast<std::size_t>(track);
    if (!track_ranges::times_usable(area) || k + 1 >= area.track_start_time.size() || k >= area.track_length_time.size()
        || frames_of(area.track_length_time[k]) == declared_frames(area, track))
        return {};
    return "track " + std::to_string(k + 1) + " of " + file + ": its length " + track_time_text(frames_of(area.track_length_time[k]))
           + " reaches past the start of track " + std::to_string(k + 2) + " at "
           + track_time_text(frames_of(area.track_start_time[k + 1])) + "; it was taken to end there";
}

// Sums lost and declared frames over all accounts, then names gaps in track order, at most
// GAPS_NAMED, with track numbers counted from 1.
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
            // The break leaves only the inner loop, but later tracks break at once, so no more
            // gaps are named.
            if (named == GAPS_NAMED)
                break;
            message += (named++ ? ", track " : ": track ") + std::to_string(a.track + 1) + ": " + track_time_text(g.first)
                       + " to " + track_time_text(g.end) + " " + gap_text(g.why);
        }
    // gaps counts every gap, so the tail tells how many went unnamed.
    if (gaps > named)
        message += ", and " + std::to_string(gaps - named) + " more";
    return message;
}

// Sorts the numbers so one cursor, wanted, can meet them in the order the frames are walked; whole
// frames are numbered in turn across all tracks.
std::string written_frames_text(const std::vector<frame_record>& frames, const std::vector<track_account>& accounts,
                                std::vector<std::uint64_t> numbers)
{
    std::sort(numbers.begin(), numbers.end());
    std::string text;
    std::size_t named = 0, wanted = 0;
    std::uint64_t whole = 0;
    // The accounts are of consecutive tracks; ordinal: the next frame of each.
    std::vector<std::size_t> ordinal(accounts.size(), 0);
    for (const frame_record& f : frames) {
        // Indexes accounts by the frame's track less the first account's track; frames of other
        // tracks have no place.
        const std::int64_t at = accounts.empty() ? -1 : std::int64_t{f.track} - accounts.front().track;
        const bool accounted = at >= 0 && at < static_cast<std::int64_t>(accounts.size());
        // Each frame of an accounted track advances its ordinal, lost frames included, because
        // places holds an entry for each.
        const std::size_t own = accounted ? ordinal[static_cast<std::size_t>(at)]++ : 0;
        if (f.loss)
            continue;
        const std::uint64_t number = whole++;
        // A matched number moves the cursor on even when it cannot be named, so later numbers
        // still line up.
        if (wanted == numbers.size() || numbers[wanted] != number)
            continue;
        ++wanted;
        if (named == GAPS_NAMED || !accounted)
            continue;
        const track_account& a = accounts[static_cast<std::size_t>(at)];
        if (own >= a.places.size())
            continue;
        // Lead-in places are negative and are shown with a leading minus.
        const std::int64_t place = a.places[own];
        text += (named++ ? ", track " : ": track ") + std::to_string(f.track + 1) + ": "
                + (place < 0 ? "-" + track_time_text(static_cast<std::uint64_t>(-place)) : track_time_text(static_cast<std::uint64_t>(place)));
    }
    // Adds the tail only when something was named; otherwise the text stays empty.
    if (numbers.size() > named && named > 0)
        text += ", and " + std::to_string(numbers.size() - named) + " more";
    return text;
}

// Gives one message per track that counts disagreeing frames, adding the plural s for more than
// one.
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
