/*
 * Writes and reads the ReplayGain Vorbis comment tags of FLAC files, and turns a gain into a
 * linear scale factor. store_replay_gain_file reads the file's metadata chain and finds or appends
 * a VORBIS_COMMENT block. It applies each requested tag set through store_replay_gain_tags, sorts
 * the padding, and writes the chain back. Numbers are written with to_chars and read with
 * from_chars, so the text is the same whatever the C locale is. read_replay_gain falls back from
 * the asked kind of tags to the other kind.
 */
#include "tagging/flac_tool/ReplayGainTags.h"

#include "tagging/flac_tool/FlacChain.h"
#include "tagging/flac_tool/FlacNames.h"
#include "tagging/flac_tool/Operations.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace vorn::flac_tool {
namespace {

constexpr const char* kReference = "REPLAYGAIN_REFERENCE_LOUDNESS";
constexpr const char* kAlbumGain = "REPLAYGAIN_ALBUM_GAIN";
constexpr const char* kAlbumPeak = "REPLAYGAIN_ALBUM_PEAK";
constexpr const char* kTitleGain = "REPLAYGAIN_TRACK_GAIN";
constexpr const char* kTitlePeak = "REPLAYGAIN_TRACK_PEAK";

// Removes every entry with this field name, then appends a copy of text (copy=true), so the
// caller's temporary string may go away afterwards. A negative count from the removal means
// failure.
bool replaceTag(FLAC__StreamMetadata* block, const char* name, const char* text)
{
    if (FLAC__metadata_object_vorbiscomment_remove_entries_matching(block, name) < 0)
        return false;
    FLAC__StreamMetadata_VorbisComment_Entry entry{FLAC__uint32(std::strlen(text)),
                                                   reinterpret_cast<FLAC__byte*>(const_cast<char*>(text))};
    return FLAC__metadata_object_vorbiscomment_append_comment(block, entry, true);
}

// The number at the start of a tag's value (after "="), read the same in every locale.
std::optional<double> numberOf(const FLAC__StreamMetadata* block, const char* name)
{
    const FLAC__StreamMetadata_VorbisComment& vc = block->data.vorbis_comment;
    const int at = FLAC__metadata_object_vorbiscomment_find_entry_from(block, 0, name);
    if (at < 0)
        return std::nullopt;
    const FLAC__StreamMetadata_VorbisComment_Entry& entry = vc.comments[at];
    std::string_view text(reinterpret_cast<const char*>(entry.entry), entry.length);
    // Without an '=', find returns npos and npos+1 wraps to 0, so nothing is removed.
    text.remove_prefix(std::min(text.size(), text.find('=') + 1));
    // from_chars rejects a leading '+' or space, so they are skipped first. For example,
    // "REPLAYGAIN_TRACK_GAIN= +3.20 dB" reads as 3.2, and the trailing " dB" is ignored.
    while (!text.empty() && (text.front() == ' ' || text.front() == '+'))
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // An empty rest or a non-numeric start yields nullopt, just like a missing tag.
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    return value;
}

} // namespace

bool store_replay_gain_tags(FLAC__StreamMetadata* block, ReplayGainTagSet set, double gain, double peak)
{
    // snprintf follows the C numeric locale of the run; to_chars never depends on one.
    const auto fixed = [](double value, int precision, bool sign) {
        char digits[64];
        const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision);
        std::string text(digits, result.ptr);
        if (sign && value >= 0)
            text.insert(text.begin(), '+');
        return text;
    };
    switch (set) {
    case ReplayGainTagSet::Reference:
        return replaceTag(block, kReference,
                          (std::string(kReference) + "=" + fixed(kReplayGainReferenceLoudness, 1, false) + " dB").c_str());
    case ReplayGainTagSet::Album:
        return replaceTag(block, kAlbumGain, (std::string(kAlbumGain) + "=" + fixed(gain, 2, true) + " dB").c_str())
               && replaceTag(block, kAlbumPeak, (std::string(kAlbumPeak) + "=" + fixed(peak, 8, false)).c_str());
    case ReplayGainTagSet::Title:
        return replaceTag(block, kTitleGain, (std::string(kTitleGain) + "=" + fixed(gain, 2, true) + " dB").c_str())
               && replaceTag(block, kTitlePeak, (std::string(kTitlePeak) + "=" + fixed(peak, 8, false)).c_str());
    }
    // Reached only for a value outside the three enumerators.
    return false;
}

std::string store_replay_gain_file(const std::string& file, std::initializer_list<ReplayGainStore> stores,
                                   bool preserveModtime)
{
    FlacChain chain;
    if (!chain.read(file, false))
        return chain_status_name(chain.status());
    FLAC__StreamMetadata* block = find_block(chain.get(), FLAC__METADATA_TYPE_VORBIS_COMMENT);
    // After a successful append the chain owns the new block; if the append fails, the block is
    // deleted here instead.
    if (!block) {
        block = new_vorbis_comment();
        if (!append_block(chain.get(), block)) {
            FLAC__metadata_object_delete(block);
            return "memory allocation error";
        }
    }
    // The first set that fails stops the loop, and the file is not written.
    for (const ReplayGainStore& store : stores)
        if (!store_replay_gain_tags(block, store.set, store.gain, store.peak))
            return "memory allocation error";
    // libFLAC moves all padding blocks to the end and merges them into one before the write.
    FLAC__metadata_chain_sort_padding(chain.get());
    return chain.write(true, preserveModtime) ? std::string() : chain_status_name(chain.status());
}

std::optional<ReplayGainReading> read_replay_gain(const FLAC__StreamMetadata* block, bool album)
{
    ReplayGainReading reading;
    // A missing or unreadable reference tag falls back to 89 dB.
    reading.reference = numberOf(block, kReference).value_or(kReplayGainReferenceLoudness);
    // The asked kind is tried first, then the other kind. For example, when album tags are asked
    // for but only the track tags hold both gain and peak, the track values are returned.
    for (const bool albumKind : {album, !album}) {
        const std::optional<double> gain = numberOf(block, albumKind ? kAlbumGain : kTitleGain);
        const std::optional<double> peak = numberOf(block, albumKind ? kAlbumPeak : kTitlePeak);
        if (gain && peak) {
            reading.gain = *gain;
            reading.peak = *peak;
            return reading;
        }
    }
    return std::nullopt;
}

double replay_gain_scale_factor(double gain, double preamp, double peak, bool preventClipping)
{
    const double scale = std::pow(10.0, (gain + preamp) / 20.0);
    // Example: gain +6 dB with preamp 0 gives about 1.995. With peak 0.8 that would reach 1.596,
    // so 1.25 is returned instead. A peak of 0 or less leaves the scale unchanged.
    return preventClipping && peak > 0 && scale * peak > 1.0 ? 1.0 / peak : scale;
}

} // namespace vorn::flac_tool
