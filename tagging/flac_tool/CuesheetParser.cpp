/*
 * Parses cue sheet text line by line into a libFLAC CUESHEET block. Each line is split into tokens
 * and dispatched by its first word. CATALOG, TRACK, FLAGS, ISRC, INDEX and the two REM FLAC__
 * forms build the block. The parser object keeps the block and per-sheet state across lines:
 * whether CATALOG and lead-out were seen, per-track FLAGS and ISRC, and the last absolute index
 * offset. The first failure stops parsing with its message and line number, and after the last
 * line a lead-out track is appended and the block is handed to the caller.
 */
#include "tagging/flac_tool/Cuesheet.h"

#include "tagging/flac_tool/AsciiCompare.h"
#include "tagging/flac_tool/LineReader.h"

#include <FLAC/metadata.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace vorn::flac_tool {
namespace {


// This is the longest line the reader accepts; a longer one ends parsing with "line too long".
constexpr size_t kMaxLine = 4095;

bool allDigits(const std::string& s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// Decimal digits only, at most 19 of them (no overflow).
std::optional<uint64_t> number(const std::string& s)
{
    // The 19-digit cap keeps every value below uint64_t's maximum of about 1.8e19 for strtoull.
    if (!allDigits(s) || s.size() > 19)
        return std::nullopt;
    return std::strtoull(s.c_str(), nullptr, 10);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Tokens separated by blanks; a token in double quotes may hold blanks.
std::vector<std::string> tokenize(const std::string& line)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i >= line.size())
            break;
        std::string token;
        // A quoted token runs to the next quote, or to the line's end if none follows, and ""
        // yields an empty token. For example, TITLE "a b" gives TITLE and a b.
        if (line[i] == '"') {
            const size_t close = line.find('"', i + 1);
            const size_t end = close == std::string::npos ? line.size() : close;
            token = line.substr(i + 1, end - i - 1);
            i = close == std::string::npos ? end : close + 1;
        } else {
            while (i < line.size() && !isBlank(line[i]))
                token += line[i++];
        }
        tokens.push_back(token);
    }
    return tokens;
}

// Holds the block being built and the state that must survive from one line to the next; one
// instance parses one sheet.
class CuesheetParser {
public:
    CuesheetParser(unsigned sampleRate, bool cdda, uint64_t leadOut) : rate_(sampleRate), cdda_(cdda), leadOut_(leadOut) {}

    // The parsed block, or null with error() and line() set.
    FLAC__StreamMetadata* parse(std::FILE* in);
    const char* error() const { return error_; }
    unsigned line() const { return line_; }

private:
    bool fail(const char* message)
    {
        error_ = message;
        return false;
    }
    bool command(const std::vector<std::string>& t);
    bool index(const std::vector<std::string>& t);
    bool previousTrackComplete();
    std::optional<uint64_t> offset(const std::string& text, const char** reason) const;

    unsigned rate_;
    bool cdda_;
    uint64_t leadOut_;
    const char* error_ = nullptr;
    unsigned line_ = 0;
    // Owns the block until parse hands it over, so on any failure the block is deleted here.
    std::unique_ptr<FLAC__StreamMetadata, void (*)(FLAC__StreamMetadata*)> block_{nullptr, FLAC__metadata_object_delete};
    bool haveCatalog_ = false;
    bool haveLeadOut_ = false;
    unsigned leadOutNumber_ = 0;
    uint64_t leadOutOffset_ = 0;
    bool trackHasFlags_ = false;
    bool trackHasIsrc_ = false;
    // Together with anyIndex_, this lets CD-DA sheets require each INDEX, across tracks, to start
    // later than the one before.
    uint64_t lastIndexOffset_ = 0; // absolute
    bool anyIndex_ = false;
};

// Returns the last track entry, which during parsing is the TRACK read most recently; it is null
// while none exists.
FLAC__StreamMetadata_CueSheet_Track* lastTrack(FLAC__StreamMetadata* block)
{
    FLAC__StreamMetadata_CueSheet& cs = block->data.cue_sheet;
    return cs.num_tracks ? &cs.tracks[cs.num_tracks - 1] : nullptr;
}

// Checked when a new TRACK starts and after the last line. The open track needs an INDEX, and
// under CD-DA rules an INDEX 01.
bool CuesheetParser::previousTrackComplete()
{
    const FLAC__StreamMetadata_CueSheet_Track* track = lastTrack(block_.get());
    if (!track)
        return true;
    if (track->num_indices == 0)
        return fail("previous TRACK must specify at least one INDEX");
    if (cdda_) {
        for (unsigned i = 0; i < track->num_indices; ++i)
            if (track->indices[i].number == 1)
                return true;
        return fail("previous TRACK must specify at least one INDEX 01");
    }
    return true;
}

// Tries MM:SS:FF (75 frames per second) first, then MM:SS.ss outside CD-DA, then a plain sample
// count; reason is set only on failure.
std::optional<uint64_t> CuesheetParser::offset(const std::string& text, const char** reason) const
{
    // MM:SS:FF
    const size_t c1 = text.find(':');
    const size_t c2 = c1 == std::string::npos ? std::string::npos : text.find(':', c1 + 1);
    if (c1 != std::string::npos && c2 != std::string::npos) {
        const std::string mm = text.substr(0, c1), ss = text.substr(c1 + 1, c2 - c1 - 1), ff = text.substr(c2 + 1);
        const auto m = number(mm), s = number(ss), f = number(ff);
        if (m && s && f && ss.size() <= 2 && ff.size() <= 2 && *s < 60 && *f < 75 && *m < (uint64_t(1) << 32)) {
            // At 44100 Hz, 01:02:30 gives 62*44100 + 30*44100/75 = 2734200 + 17640 = 2751840.
            const uint64_t samples = (*m * 60 + *s) * rate_ + *f * rate_ / 75;
            // Frames map to whole samples only when the rate is a multiple of 75; a zero offset is
            // accepted at any rate.
            if (rate_ % 75 != 0 && samples != 0) {
                *reason = "illegal INDEX offset (MM:SS:FF form not allowed if sample rate is not a multiple of 75)";
                return std::nullopt;
            }
            return samples;
        }
    }
    // Under CD-DA, text that is not a valid MM:SS:FF is rejected here, before the other forms are
    // tried.
    if (cdda_) {
        *reason = "illegal INDEX offset (not of the form MM:SS:FF)";
        return std::nullopt;
    }
    // MM:SS.ss
    if (c1 != std::string::npos && c2 == std::string::npos) {
        const std::string mm = text.substr(0, c1), ss = text.substr(c1 + 1);
        const auto m = number(mm);
        if (m && *m < (uint64_t(1) << 32) && !ss.empty() && ss.find_first_not_of("0123456789.") == std::string::npos &&
            std::count(ss.begin(), ss.end(), '.') <= 1 && ss != ".") {
            const double seconds = std::strtod(ss.c_str(), nullptr); // the run's numeric locale is C
            // Fractional seconds are truncated to whole samples: at 48000 Hz, 1:30.5 gives
            // 60*48000 + floor(30.5*48000) = 4344000.
            if (seconds < 60.0)
                return *m * 60 * rate_ + uint64_t(std::floor(seconds * rate_));
        }
    }
    if (const auto samples = number(text))
        return samples;
    *reason = "illegal INDEX offset";
    return std::nullopt;
}

bool CuesheetParser::index(const std::vector<std::string>& t)
{
    FLAC__StreamMetadata_CueSheet_Track* track = lastTrack(block_.get());
    if (!track)
        return fail("found INDEX before any TRACK");
    if (t.size() < 2)
        return fail("INDEX is missing index number");
    const auto n = number(t[1]);
    if (!n)
        return fail("INDEX has invalid index number");
    // A track's first INDEX must be numbered 0 or 1, and each later one must be one more than the
    // previous. So 0, 1, 2 passes and 1, 3 fails.
    if (track->num_indices == 0 ? *n > 1 : *n != uint64_t(track->indices[track->num_indices - 1].number) + 1)
        return fail(track->num_indices == 0 ? "first INDEX number of a TRACK must be 0 or 1"
                                            : "INDEX numbers must be sequential");
    if (cdda_ && *n >= 100)
        return fail("CD-DA INDEX number must be between 0 and 99, inclusive");
    if (*n > 255)
        return fail("INDEX numbers must be sequential");
    if (t.size() < 3)
        return fail("INDEX is missing an offset after the index number");
    const char* reason = nullptr;
    const auto absolute = offset(t[2], &reason);
    if (!absolute)
        return fail(reason);
    const FLAC__StreamMetadata_CueSheet& cs = block_->data.cue_sheet;
    if (cdda_) {
        // Under CD-DA the sheet's very first INDEX must sit at 0. Because lastIndexOffset_ spans
        // track boundaries, offsets must rise across the whole sheet.
        if (cs.num_tracks == 1 && track->num_indices == 0 && *absolute != 0)
            return fail("first INDEX of first TRACK must have an offset of 00:00:00");
        if (anyIndex_ && *absolute <= lastIndexOffset_)
            return fail("CD-DA INDEX offsets must increase in time");
    }
    // The first INDEX fixes the track's absolute offset, and later ones may not lie before it.
    if (track->num_indices == 0)
        track->offset = *absolute;
    else if (*absolute < track->offset)
        return fail("illegal INDEX offset");
    const unsigned trackIndex = cs.num_tracks - 1;
    // Inserting at position num_indices appends; the track pointer is fetched again before the new
    // last index is filled in.
    if (!FLAC__metadata_object_cuesheet_track_insert_blank_index(block_.get(), trackIndex, track->num_indices))
        return fail("memory allocation error");
    track = lastTrack(block_.get());
    FLAC__StreamMetadata_CueSheet_Index& idx = track->indices[track->num_indices - 1];
    idx.number = FLAC__byte(*n);
    // Indices are stored relative to their track, so a track at 88200 with an INDEX at 88788
    // stores 588.
    idx.offset = *absolute - track->offset;
    lastIndexOffset_ = *absolute;
    anyIndex_ = true;
    return true;
}

bool CuesheetParser::command(const std::vector<std::string>& t)
{
    const std::string& word = t[0];
    FLAC__StreamMetadata_CueSheet& cs = block_->data.cue_sheet;
    if (equalsIgnoreCase(word, "CATALOG")) {
        if (haveCatalog_)
            return fail("found multiple CATALOG commands");
        if (t.size() < 2 || t[1].empty())
            return fail("CATALOG is missing catalog number");
        if (t[1].size() > 128)
            return fail("CATALOG number is too long");
        if (cdda_ && (t[1].size() != 13 || !allDigits(t[1])))
            return fail("CD-DA CATALOG number must be 13 decimal digits");
        // The field is zeroed first so the bytes after a shorter number are zero.
        std::memset(cs.media_catalog_number, 0, sizeof cs.media_catalog_number);
        std::memcpy(cs.media_catalog_number, t[1].data(), t[1].size());
        haveCatalog_ = true;
        return true;
    }
    if (equalsIgnoreCase(word, "TRACK")) {
        // A new TRACK first closes the previous one, so a track without its INDEX fails at the
        // next TRACK line.
        if (!previousTrackComplete())
            return false;
        if (t.size() < 2)
            return fail("TRACK is missing track number");
        const auto n = number(t[1]);
        if (!n)
            return fail("TRACK has invalid track number");
        if (*n == 0)
            return fail("TRACK number must be greater than 0");
        const FLAC__StreamMetadata_CueSheet_Track* previous = lastTrack(block_.get());
        if (cdda_) {
            if (*n > 99)
                return fail("CD-DA TRACK number must be between 1 and 99, inclusive");
            // CD-DA tracks must go up by one from whatever the first one is; outside CD-DA any
            // order of 1 to 254 passes.
            if (previous && *n != uint64_t(previous->number) + 1)
                return fail("CD-DA TRACK numbers must be sequential");
        } else if (*n == 255) {
            return fail("TRACK number 255 is reserved for the lead-out");
        } else if (*n > 255) {
            return fail("TRACK number must be between 1 and 254, inclusive");
        }
        if (t.size() < 3)
            return fail("TRACK is missing a track type after the track number");
        if (!FLAC__metadata_object_cuesheet_insert_blank_track(block_.get(), cs.num_tracks))
            return fail("memory allocation error");
        FLAC__StreamMetadata_CueSheet_Track* track = lastTrack(block_.get());
        track->number = FLAC__byte(*n);
        // The word is matched without case: type 0 for AUDIO, and any other word gives type 1.
        track->type = equalsIgnoreCase(t[2], "AUDIO") ? 0 : 1;
        // FLAGS and ISRC may each appear once per track, so their flags reset with every TRACK.
        trackHasFlags_ = trackHasIsrc_ = false;
        return true;
    }
    if (equalsIgnoreCase(word, "FLAGS")) {
        FLAC__StreamMetadata_CueSheet_Track* track = lastTrack(block_.get());
        if (trackHasFlags_)
            return fail("found multiple FLAGS commands");
        if (!track || track->num_indices > 0)
            return fail("FLAGS command must come after TRACK but before INDEX");
        for (size_t i = 1; i < t.size(); ++i)
            if (equalsIgnoreCase(t[i], "PRE"))
                track->pre_emphasis = 1;
        trackHasFlags_ = true;
        return true;
    }
    if (equalsIgnoreCase(word, "ISRC")) {
        FLAC__StreamMetadata_CueSheet_Track* track = lastTrack(block_.get());
        if (trackHasIsrc_)
            return fail("found multiple ISRC commands");
        if (!track || track->num_indices > 0)
            return fail("ISRC command must come after TRACK but before INDEX");
        if (t.size() < 2)
            return fail("ISRC is missing ISRC number");
        // Dashes are dropped, and then 12 characters must remain: five upper-case letters or
        // digits, then seven digits. For example, US-S1Z-99-00001 becomes USS1Z9900001.
        std::string isrc;
        for (char c : t[1])
            if (c != '-')
                isrc += c;
        bool ok = isrc.size() == 12;
        for (size_t i = 0; ok && i < 12; ++i) {
            const char c = isrc[i];
            ok = i < 5 ? ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) : (c >= '0' && c <= '9');
        }
        if (!ok)
            return fail("invalid ISRC number");
        std::memcpy(track->isrc, isrc.data(), 12);
        track->isrc[12] = '\0';
        trackHasIsrc_ = true;
        return true;
    }
    if (equalsIgnoreCase(word, "INDEX"))
        return index(t);
    if (equalsIgnoreCase(word, "REM") && t.size() >= 2) {
        if (equalsIgnoreCase(t[1], "FLAC__lead-in")) {
            if (t.size() < 3)
                return fail("FLAC__lead-in is missing offset");
            const auto n = number(t[2]);
            if (!n)
                return fail("illegal FLAC__lead-in offset");
            // 588 samples are one CD frame at 44100 Hz, so a CD-DA lead-in must be whole frames;
            // the default set in parse is 88200.
            if (cdda_ && *n % 588 != 0)
                return fail("illegal CD-DA FLAC__lead-in offset, must be even multiple of 588 samples");
            cs.lead_in = *n;
        } else if (equalsIgnoreCase(t[1], "FLAC__lead-out")) {
            if (haveLeadOut_)
                return fail("multiple FLAC__lead-out commands");
            if (t.size() < 3)
                return fail("FLAC__lead-out is missing track number");
            const auto n = number(t[2]);
            if (!n || *n > 255)
                return fail("illegal FLAC__lead-out track number");
            if (t.size() < 4)
                return fail("FLAC__lead-out is missing offset");
            const auto o = number(t[3]);
            if (!o)
                return fail("illegal FLAC__lead-out offset");
            // The offset is only checked against the stream's total sample count, which the
            // lead-out track gets anyway.
            if (*o != leadOut_)
                return fail("FLAC__lead-out offset does not match end-of-stream offset");
            haveLeadOut_ = true;
            leadOutNumber_ = unsigned(*n);
            leadOutOffset_ = *o;
        }
    }
    return true; // every other command is ignored
}

FLAC__StreamMetadata* CuesheetParser::parse(std::FILE* in)
{
    block_.reset(FLAC__metadata_object_new(FLAC__METADATA_TYPE_CUESHEET));
    if (!block_) {
        fail("memory allocation error");
        return nullptr;
    }
    FLAC__StreamMetadata_CueSheet& cs = block_->data.cue_sheet;
    // CD-DA rules are tied to 44100 Hz, where one frame of 1/75 s is 588 samples.
    if (cdda_ && rate_ != 44100) {
        fail("CD-DA cuesheet only allowed with 44.1kHz sample rate");
        return nullptr;
    }
    cs.is_cd = cdda_;
    // Under CD-DA the lead-in defaults to two seconds, 88200 samples; a REM FLAC__lead-in line
    // replaces it.
    cs.lead_in = cdda_ ? 2 * 44100 : 0;

    LineReader reader(in, kMaxLine);
    std::string text;
    for (LineReader::Status status; (status = reader.next(text)) != LineReader::Status::End;) {
        if (status == LineReader::Status::Error) {
            fail("read error");
            return nullptr;
        }
        // The count rises before the length check, so "line too long" names the offending line,
        // while a read error keeps the previous number.
        ++line_;
        if (status == LineReader::Status::TooLong) {
            fail("line too long");
            return nullptr;
        }
        const std::vector<std::string> tokens = tokenize(text);
        if (!tokens.empty() && !command(tokens))
            return nullptr;
    }
    if (cs.num_tracks == 0) {
        fail("there must be at least one TRACK command");
        return nullptr;
    }
    if (!previousTrackComplete())
        return nullptr;
    // The lead-out is stored as one more track after the real ones, with no indices.
    if (!FLAC__metadata_object_cuesheet_insert_blank_track(block_.get(), cs.num_tracks)) {
        fail("memory allocation error");
        return nullptr;
    }
    FLAC__StreamMetadata_CueSheet_Track* leadOut = lastTrack(block_.get());
    // Its number comes from REM FLAC__lead-out if one was given, else 170 under CD-DA or 255
    // otherwise. The offset equals leadOut_ either way, since the REM value had to match it.
    leadOut->number = FLAC__byte(haveLeadOut_ ? leadOutNumber_ : (cdda_ ? 170 : 255));
    leadOut->offset = haveLeadOut_ ? leadOutOffset_ : leadOut_;
    return block_.release();
}

} // namespace

FLAC__StreamMetadata* parse_cuesheet(std::FILE* in, unsigned sampleRate, bool cdda, uint64_t leadOut,
                                     const char** error, unsigned* line)
{
    CuesheetParser parser(sampleRate, cdda, leadOut);
    FLAC__StreamMetadata* block = parser.parse(in);
    *error = parser.error();
    *line = parser.line();
    return block;
}

} // namespace vorn::flac_tool
