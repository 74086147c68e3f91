/*
 * Holds the converter's fixed table of output formats and maps its rows and the window's bit and
 * rate labels to encoder arguments. The table is a function-local static built on first use, so
 * the row pointers that the lookups return stay valid for the rest of the program.
 * encoderArguments switches on a row's builder and fills in its code, its level and the labels'
 * sample format and rate. isConvertibleSource filters candidate source paths.
 */
#include "Converter/encoder/ConvertFormat.h"

#include "core/HVGlobalData.h"
#include "platform/foundation/AsciiCase.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace converter {

namespace {

using B = ConvertFormat::Builder;

} // namespace

const std::vector<ConvertFormat>& convertFormats()
{
    static const std::vector<ConvertFormat> table = {
        {"MP3 320K", B::Mp3, "320k", "mp3", nullptr},
        {"MP3 256K", B::Mp3, "256k", "mp3", nullptr},
        {"MP3 128K", B::Mp3, "128k", "mp3", nullptr},
        {"AAC 500K(m4a)", B::Aac, "500k", "m4a", nullptr},
        {"AAC 320K(m4a)", B::Aac, "320k", "m4a", nullptr},
        {"AAC 256K(m4a)", B::Aac, "256k", "m4a", nullptr},
        {"AAC 128K(m4a)", B::Aac, "128k", "m4a", nullptr},
        {"FLAC(High Compression)", B::Flac, "FLAC12", "flac", "12"},
        {"FLAC(Mid Compression)", B::Flac, "FLAC4", "flac", "4"},
        {"FLAC(Low Compression)", B::Flac, "FLAC0", "flac", "0"},
        {"ALAC(m4a)", B::Alac, "ALAC", "m4a", nullptr},
        {"Wave Pack(wv)", B::WavPack, "WV", "wv", nullptr},
        {"PCM(wav)", B::Wav, "WAV", "wav", nullptr},
    };
    return table;
}

// Labels compare exactly, case included.
const ConvertFormat* formatByLabel(std::string_view label)
{
    const auto& all = convertFormats();
    const auto found = std::find_if(all.begin(), all.end(), [&](const ConvertFormat& f) { return f.label == label; });
    return found == all.end() ? nullptr : &*found;
}

const ConvertFormat* formatByCode(std::string_view code)
{
    // Only the codes of convertWithFormat; MP3 and AAC rows share their bit rates.
    const auto& all = convertFormats();
    const auto found = std::find_if(all.begin(), all.end(), [&](const ConvertFormat& f) {
        return f.builder != B::Mp3 && f.builder != B::Aac && f.code == code;
    });
    return found == all.end() ? nullptr : &*found;
}

std::string rateFor(const std::string& label)
{
    if (label == "48KHz") return "48000";
    if (label == "96KHz") return "96000";
    if (label == "192KHz") return "192000";
    // Any other label, "44.1KHz" included, gives 44100.
    return "44100";
}

// Only the exact "16Bit" label gives 16-bit samples; every other label gives 32-bit.
std::string sampleFormatFor(const std::string& bit) { return bit == "16Bit" ? "s16" : "s32"; }
std::string pcmCodecFor(const std::string& bit) { return bit == "16Bit" ? "pcm_s16le" : "pcm_s32le"; }

std::vector<std::string> encoderArguments(const ConvertFormat& format, const std::string& bit, const std::string& rate)
{
    // MP3 and AAC ignore the bit and rate labels, and MP3 and FLAC are the builders that add no
    // -vn.
    switch (format.builder) {
    case B::Mp3:
        return {"-codec:a", "libmp3lame", "-b:a", format.code};
    case B::Aac:
        return {"-vn", "-codec:a", kAacCodec, "-b:a", format.code, "-cutoff", "20000"};
    // FLAC is the only builder that reads level, which all three FLAC rows set.
    case B::Flac:
        return {"-codec:a", "flac", "-compression_level", format.level, "-sample_fmt", sampleFormatFor(bit),
                "-ar", rateFor(rate)};
    case B::Alac:
        return {"-vn", "-codec:a", "alac", "-ar", rateFor(rate)};
    case B::WavPack:
        return {"-vn", "-codec:a", "wavpack", "-ar", rateFor(rate)};
    case B::Wav:
        return {"-vn", "-codec:a", pcmCodecFor(bit), "-ar", rateFor(rate)};
    }
    return {};
}

bool isConvertibleSource(const std::string& path, const HVGlobalData& globals)
{
    static constexpr std::array<std::string_view, 8> kNotAudio = {"cue", "iso", "m3u", "m3u8", "pls", "xspf", "vnl", "plt"};
    if (!HVGlobalData::checkValidMusicFile(path, globals))
        return false;
    // The extension is compared without its dot and in lower case, so "Sheet.CUE" is refused; a
    // path without an extension passes this list.
    std::string extension = std::filesystem::path(path).extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    return std::find(kNotAudio.begin(), kNotAudio.end(), platform::asciiLower(extension)) == kNotAudio.end();
}

} // namespace converter
