/*
 * Builds the text of a CUE sheet for one area of a disc and writes it to a file. Disc-level lines
 * come from the master TOC and the disc texts. One TRACK block follows per track of the area,
 * placed either from track accounts (where each track's frames landed in the audio file) or,
 * without them, from the table of contents' start and length times. Every quoted text passes
 * through cue_text, so it stays on one line and its quotes are escaped.
 */
#include "output/cue_sheet.h"

#include "libsacd/genre_names.h"
#include "libsacd/string_utils.h"
#include "platform/foundation/EmptyFile.h"
#include "platform/foundation/NameText.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace sacd {

namespace {

// The most bytes a text may keep before it is cleaned and escaped.
constexpr std::size_t TEXT_LIMIT = 511;

// Cut, control characters (C1 too) made spaces and what is not UTF-8 U+FFFD (a text stays on
// its line and no reader's terminal acts on it: platform::nameText), trimmed, then the backslash
// and the quote escaped: no escape is ever cut in half.
std::string cue_text(std::string text)
{
    cut_utf8(text, TEXT_LIMIT);
    text = platform::nameText(text);
    trim_spaces(text);
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// For fixed-width fields such as the catalog and ISRC. The bounded copy cuts at the first NUL and
// drops invalid UTF-8; a field of 512 bytes or more gives an empty result, so no line is written.
std::string padded_field(const std::string& raw)
{
    std::string text = bounded_text_copy(raw, 0, raw.size());
    return cue_text(text);
}

std::string time_text(std::uint32_t minutes, std::uint32_t seconds, std::uint32_t frames)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", minutes, seconds, frames);
    return text;
}

// A place in the audio file, in frames of 1/75 s, as minutes, seconds and frames.
std::string frames_text(std::uint64_t frames)
{
    // CUE time in frames of 1/75 s, with 4500 frames per minute. Example: 4650 frames is 1 minute;
    // 4650 / 75 = 62 seconds, and 62 % 60 = 2; the remainder is 0 frames, giving "01:02:00".
    return time_text(static_cast<std::uint32_t>(frames / 4500), static_cast<std::uint32_t>(frames / 75 % 60),
                     static_cast<std::uint32_t>(frames % 75));
}

void line(std::string& out, const std::string& text)
{
    out += text;
    out += '\n';
}

} // namespace

std::string cue_sheet_text(const disc_handle& handle, const std::string& audio_name, int area,
                           const std::vector<track_account>* written)
{
    const master_toc& m = handle.mtoc;
    // The UTF-8 byte-order mark comes first.
    std::string out = "\xEF\xBB\xBF";
    line(out, "");
    line(out, "REM Created by isodsd of Vorn Player 0.1.0");
    // Genre 0 is taken as no genre and gives no line; a year of 0 likewise gives no date line.
    if (m.disc_genre[0].genre != 0)
        line(out, std::string("REM GENRE ") + genre_name(m.disc_genre[0].genre));
    if (m.disc_year != 0) {
        char date[32];
        std::snprintf(date, sizeof date, "REM DATE %04d-%02d-%02d", m.disc_year, m.disc_month, m.disc_day);
        line(out, date);
    }
    if (!handle.texts[text_disc_artist].empty())
        line(out, "PERFORMER \"" + cue_text(handle.texts[text_disc_artist]) + "\"");
    if (!handle.texts[text_disc_title].empty())
        line(out, "TITLE \"" + cue_text(handle.texts[text_disc_title]) + "\"");
    std::string catalog = padded_field(std::string(m.disc_catalog.data(), m.disc_catalog.size()));
    // The catalog is written without quotes.
    if (!catalog.empty())
        line(out, "CATALOG " + catalog);
    line(out, "FILE \"" + cue_text(audio_name) + "\" WAVE");

    // An area out of range leaves the sheet with only its disc lines and the FILE line.
    if (area < 0 || area >= handle.area_count)
        return out;
    const area_info& a = handle.area[static_cast<std::size_t>(area)];
    std::uint32_t previous_end = 0;
    for (std::size_t k = 0; k < a.toc.track_count; ++k) {
        const track_account* account = written && k < written->size() ? &(*written)[k] : nullptr;
        // A track that has an account but no start had none of its frames read. It keeps its
        // number in a remark, so the tracks after it keep theirs.
        if (account && !account->start) {
            char remark[96];
            std::snprintf(remark, sizeof remark, "  REM TRACK %02zu is not in the audio file: none of its frames could be read", k + 1);
            line(out, remark);
            continue;
        }
        char number[32];
        std::snprintf(number, sizeof number, "  TRACK %02zu AUDIO", k + 1);
        line(out, number);
        const track_texts& texts = a.texts[k];
        if (!texts[track_text_title].empty())
            line(out, "      TITLE \"" + cue_text(texts[track_text_title]) + "\"");
        if (!texts[track_text_performer].empty())
            line(out, "      PERFORMER \"" + cue_text(texts[track_text_performer]) + "\"");
        if (k < a.track_isrc.size()) {
            const std::string isrc = padded_field(a.track_isrc[k]);
            if (!isrc.empty())
                line(out, "      ISRC " + isrc);
        }
        if (account) {
            // The pregap before the first track is its lead-in; before a later track it is the
            // previous track's pause. INDEX 00 is written only when the pregap lies before the
            // start.
            const std::optional<std::uint64_t> before = k == 0 ? account->lead_in : (*written)[k - 1].pause;
            if (before && *before < *account->start)
                line(out, "      INDEX 00 " + frames_text(*before));
            line(out, "      INDEX 01 " + frames_text(*account->start));
        } else if (k < a.track_start_time.size()) {
            const time_code& start = a.track_start_time[k];
            const std::uint32_t start_frames = frames_of(start);
            if (previous_end < start_frames)
                line(out, "      INDEX 00 " +
                              time_text(previous_end / 4500, previous_end / 75 % 60, previous_end % 75));
            line(out, "      INDEX 01 " + time_text(start.minutes, start.seconds, start.frames));
            previous_end = start_frames + frames_of(a.track_length_time[k]);
        }
    }
    return out;
}

int cue_write(const disc_handle& handle, const std::string& audio_name, int area, const std::string& path,
              const std::vector<track_account>* written)
{
    // Through the one descriptor opened on the reservation, never through a link put at its name.
    const int fd = platform::openEmptyFileForWriting(path);
    if (fd < 0)
        return -1;
    const std::string text = cue_sheet_text(handle, audio_name, area, written);
    bool ok = true;
    for (std::size_t at = 0; ok && at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        // A write of zero bytes ends the loop as a failure, since it would make no progress; an
        // interrupted call is retried.
        ok = n > 0 || (n < 0 && errno == EINTR);
        at += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    ok = ::fsync(fd) == 0 && ok;
    // Saved here and restored on failure, so a failed write or fsync is reported with its own
    // errno rather than one set by close.
    const int error = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        errno = error;
    return ok ? 0 : -1;
}

} // namespace sacd
