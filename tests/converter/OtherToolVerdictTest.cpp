// Files as other programs write them, through the converter's jobs into each output builder: a
// whole file (whatever its header's placeholders and over-counts) converts with every sample it
// holds, a cut one fails and leaves nothing, damage inside a file is no cut.
#include "Converter/encoder/HVAVEncoder.h"
#include "tests/converter/ConverterJobsFixture.h"
#include "tests/support/AudioProbe.h"
#include "tests/support/AvFixture.h"
#include "tests/support/Fixtures.h"
#include "tests/support/OtherToolFiles.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace fs = std::filesystem;
using namespace vorn::test;
using Builder = converter::ConvertFormat::Builder;

namespace {

// One label of each builder: the bit rates and compression levels do not change the verdict.
std::vector<const converter::ConvertFormat*> oneFormatPerBuilder()
{
    std::vector<const converter::ConvertFormat*> formats;
    for (const converter::ConvertFormat& f : converter::convertFormats())
        if (std::none_of(formats.begin(), formats.end(), [&](const auto* g) { return g->builder == f.builder; }))
            formats.push_back(&f);
    return formats;
}

bool lossless(Builder b) { return b != Builder::Mp3 && b != Builder::Aac; }

// The PCM signal described, as decodedPcm gives it (each sample at the top of 32 bits).
DecodedPcm expectedPcm(const PcmSpec& spec, size_t fromFrame = 0)
{
    DecodedPcm pcm;
    pcm.channels = static_cast<int>(spec.channels);
    pcm.sampleRate = static_cast<int>(spec.sampleRate);
    const std::vector<int32_t> all = pcmIntegers(spec);
    for (size_t i = fromFrame * spec.channels; i < all.size(); ++i)
        pcm.samples.push_back(static_cast<int32_t>(static_cast<uint32_t>(all[i]) << 16));
    return pcm;
}

// The decoded samples' bytes, whatever their format (a WavPack output of DSD holds floats).
std::string decodedBytes(const std::string& path)
{
    std::string bytes;
    forEachDecodedFrame(path, [&](const AVFrame& f) {
        const auto format = static_cast<AVSampleFormat>(f.format);
        const bool planar = av_sample_fmt_is_planar(format);
        const int channels = f.ch_layout.nb_channels;
        const size_t plane = static_cast<size_t>(f.nb_samples * av_get_bytes_per_sample(format) * (planar ? 1 : channels));
        for (int c = 0; c < (planar ? channels : 1); ++c)
            bytes.append(reinterpret_cast<const char*>(f.extended_data[c]), plane);
    });
    return bytes;
}

std::string cut(const std::string& bytes) { return bytes.substr(0, bytes.size() * 6 / 10); }

std::string damagedMidWay(std::string bytes, size_t count)
{
    bytes.replace(bytes.size() / 2, count, std::string(count, '\0'));
    return bytes;
}

// An IEEE float WAV as editors write it (WAVE_FORMAT_EXTENSIBLE, a fact chunk), stereo.
std::string extensibleFloatWav(const std::vector<float>& samples, uint32_t rate)
{
    const auto le = [](uint64_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>(v >> (8 * i)));
        return out;
    };
    const std::string floatGuid = le(3, 4) + std::string("\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 12);
    const std::string format = le(0xFFFE, 2) + le(2, 2) + le(rate, 4) + le(rate * 8, 4) + le(8, 2) + le(32, 2) + le(22, 2)
                             + le(32, 2) + le(3, 4) + floatGuid;
    std::string data(samples.size() * 4, '\0');
    std::memcpy(data.data(), samples.data(), data.size());
    const auto chunk = [&](const char* id, const std::string& d) { return std::string(id, 4) + le(d.size(), 4) + d; };
    const std::string body = "WAVE" + chunk("fmt ", format) + chunk("fact", le(samples.size() / 2, 4)) + chunk("data", data);
    return "RIFF" + le(body.size(), 4) + body;
}

class OtherToolVerdict : public ConverterJobsTest {
protected:
    // The output's rate for a source of `rate`: MP3 keeps it (a DSD source goes through 48 kHz),
    // AAC is made at 48 kHz, the others at 44.1 kHz.
    static int outputRate(Builder b, int rate, bool dsd)
    {
        return b == Builder::Mp3 ? (dsd ? 48000 : rate) : b == Builder::Aac ? 48000 : 44100;
    }
    // Checks a done job's one output in the folder holds `frames` of a source at `rate` (its
    // length without an encoder's priming and padding).
    static void expectLength(const converter::ConvertFormat& format, const std::string& output, int64_t frames, int rate,
                             bool dsd)
    {
        const int to = outputRate(format.builder, rate, dsd);
        const int64_t want = av_rescale_rnd(frames, to, rate, AV_ROUND_UP);
        if (format.builder != Builder::Aac) { // its decoder gives whole frames
            EXPECT_EQ(decodedSamples(output), want);
        }
        if (format.extension == std::string("m4a")) {
            EXPECT_EQ(containerLength(output), want);
        }
    }
};

} // namespace

// Each row converts into one format of every builder: passes keep every sample (exactly, where
// the output is lossless), cuts fail and leave the folder empty.
TEST_F(OtherToolVerdict, WholeFilesPassAndCutOnesFailInEveryFormat)
{
    const PcmSpec pcm{2, 44100, 16, false, 44100 + 4410};
    const uint32_t frames = static_cast<uint32_t>(pcm.frames);
    const DsdAudio dsd = dsdSignal(2, 40);
    const DsdAudio partFilled = dsdSignal(2, 40, 1000);
    const std::string dst = dstDffFile(dsd, dstFrames(dsd));
    AvSpec ttaSpec;
    ttaSpec.format = "tta";
    ttaSpec.codec = "tta";
    ttaSpec.pcm = pcm;
    writeAvFile(dir.file("made.tta"), ttaSpec);
    const std::string tta = readFile(dir.file("made.tta"));
    // An M4A whose sample table comes before its samples, as taggers and players' encoders write it.
    writeFile(dir.file("made.wav"), recorderWav(pcm));
    ASSERT_EQ(HVAVEncoder(globals).runEncode({"halvoran", "-y", "-i", dir.file("made.wav"), "-c:a", "aac", "-movflags",
                                              "+faststart", dir.file("made.m4a")},
                                             nullptr),
              0);
    const std::string m4a = readFile(dir.file("made.m4a"));
    AvSpec wmaSpec;
    wmaSpec.format = "asf";
    wmaSpec.codec = "wmav2";
    wmaSpec.pcm = pcm;
    writeAvFile(dir.file("made.wma"), wmaSpec);
    const std::string wma = readFile(dir.file("made.wma"));
    AvSpec adpcmSpec;
    adpcmSpec.format = "wav";
    adpcmSpec.codec = "adpcm_ima_wav";
    adpcmSpec.pcm = pcm;
    writeAvFile(dir.file("adpcm.wav"), adpcmSpec);
    const std::string adpcm = readFile(dir.file("adpcm.wav"));
    // Long enough for a cut to end between their blocks, where their demuxers see a plain end.
    AvSpec longer;
    longer.codec = "flac";
    longer.pcm = pcm;
    longer.pcm.frames = 10 * 44100;
    longer.format = "matroska";
    writeAvFile(dir.file("made.mka"), longer);
    const std::string mka = readFile(dir.file("made.mka"));
    longer.format = "ogg";
    writeAvFile(dir.file("made.oga"), longer);
    const std::string oga = withStreamInfoSamples(readFile(dir.file("made.oga")), longer.pcm.frames);
    const struct Case {
        std::string what;
        std::string extension;
        std::string bytes;
        bool passes;
        int64_t frames = -1;       // of the source, at `rate`; -1 not checked
        int rate = 44100;
        bool signal = false;       // a lossless output holds the PcmSpec's signal exactly
    } cases[] = {
        {"AIFF, COMM over-declares by 4 frames", "aif", editorAiff(pcm, frames + 4), true, frames, 44100, true},
        {"AIFF-C (sowt), COMM over-declares by 5 frames", "aif", sowtAifc(pcm, frames + 5), true, frames, 44100, true},
        {"AIFF, COMM over-declares, cut at 60 %", "aif", cut(editorAiff(pcm, frames + 4)), false},
        {"WAV of a streaming recorder, data size 0xFFFFFF9B", "wav", recorderWav(pcm, 0xFFFFFF9Bu), true, frames, 44100, true},
        {"WAV of a streaming recorder, data size 0x7FFFFFFF", "wav", recorderWav(pcm, 0x7FFFFFFFu), true, frames, 44100, true},
        {"WAV of a recorder, cut at 60 %", "wav", cut(recorderWav(pcm)), false},
        {"WAV (IMA ADPCM), whole", "wav", adpcm, true, decodedSamples(dir.file("adpcm.wav"))},
        {"WAV (IMA ADPCM), its last 1,000 bytes cut", "wav", adpcm.substr(0, adpcm.size() - 1000), false},
        {"RF64, whole", "wav", rf64Wav(pcm), true, frames, 44100, true},
        {"RF64, cut at 60 %", "wav", cut(rf64Wav(pcm)), false},
        {"W64, whole", "w64", w64File(pcm), true, frames, 44100, true},
        {"W64, cut at 60 %", "w64", cut(w64File(pcm)), false},
        {"CAF, whole", "caf", cafFile(pcm), true, frames, 44100, true},
        {"CAF, cut at 60 %", "caf", cut(cafFile(pcm)), false},
        {"AU, whole", "au", auFile(pcm), true, frames, 44100, true},
        {"AU, cut at 60 %", "au", cut(auFile(pcm)), false},
        {"TTA, whole", "tta", tta, true, frames, 44100, true},
        {"TTA, cut at 60 %", "tta", cut(tta), false},
        {"M4A (AAC), its sample table first", "m4a", m4a, true, decodedSamples(dir.file("made.m4a"))},
        {"M4A (AAC), its sample table first, cut at 60 %", "m4a", cut(m4a), false},
        {"WMA, whole", "wma", wma, true, decodedSamples(dir.file("made.wma"))},
        {"WMA, cut at 60 %", "wma", cut(wma), false},
        {"Matroska (FLAC), whole", "mka", mka, true, 10 * 44100},
        {"Matroska (FLAC), cut at 60 %", "mka", cut(mka), false},
        {"Ogg FLAC counting its samples, whole", "oga", oga, true, 10 * 44100},
        {"Ogg FLAC counting its samples, cut at 60 %", "oga", cut(oga), false},
        {"DSF, its last block part-filled", "dsf", dsfFile(partFilled), true,
         static_cast<int64_t>(partFilled.bytesPerChannel()), 352800},
        {"DSF, cut at 60 %", "dsf", cut(dsfFile(partFilled)), false},
        {"DSDIFF, whole", "dff", dffFile(dsd), true, static_cast<int64_t>(dsd.bytesPerChannel()), 352800},
        {"DSDIFF, cut at 60 %", "dff", cut(dffFile(dsd)), false},
        {"DSDIFF, DST", "dff", dst, true, static_cast<int64_t>(dsd.bytesPerChannel()), 352800},
        {"DSDIFF, DST, cut at 60 %", "dff", cut(dst), false},
    };
    std::map<std::pair<std::string, std::string>, std::string> outputs; // by row and format
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = dir.file("row" + std::to_string(n) + "." + c.extension);
        writeFile(source, c.bytes);
        for (const converter::ConvertFormat* format : oneFormatPerBuilder()) {
            SCOPED_TRACE(format->label);
            const std::string folder = out + "/" + std::to_string(n++);
            const std::optional<int> status = convertOnly(source, *format, folder);
            if (!c.passes) {
                EXPECT_EQ(status, HVConverterJobs::kFailed);
                EXPECT_TRUE(filesIn(folder).empty());
                continue;
            }
            ASSERT_EQ(status, HVConverterJobs::kDone);
            const std::string output = folder + "/" + fs::path(source).stem().string() + "." + format->extension;
            ASSERT_EQ(filesIn(folder), std::vector<std::string>{fs::path(output).filename().string()});
            outputs[{c.what, format->label}] = output;
            expectLength(*format, output, c.frames, c.rate, c.rate == 352800);
            if (c.signal && lossless(format->builder)) {
                EXPECT_EQ(pcmDifference(decodedPcm(output), expectedPcm(pcm)), "");
            }
        }
    }
    // The DST file's outputs hold what the uncompressed one's do, sample for sample.
    for (const converter::ConvertFormat* format : oneFormatPerBuilder()) {
        SCOPED_TRACE(format->label);
        if (lossless(format->builder)) {
            const std::string plain = decodedBytes(outputs[{"DSDIFF, whole", format->label}]);
            EXPECT_FALSE(plain.empty());
            EXPECT_TRUE(decodedBytes(outputs[{"DSDIFF, DST", format->label}]) == plain);
        }
    }
    EXPECT_TRUE(tempFiles().empty());
}

// Damage inside a file (zero bytes written over its middle) is the error rate's to judge, not a
// cut: every format converts, with about the samples the file declares.
TEST_F(OtherToolVerdict, FilesDamagedMidWayConvertInEveryFormat)
{
    const PcmSpec pcm{2, 44100, 16, false, 3 * 44100};
    std::vector<std::pair<std::string, std::string>> rows; // extension, encoder
    rows.emplace_back("flac", "flac");
    if (avcodec_find_encoder_by_name("libmp3lame"))
        rows.emplace_back("mp3", "libmp3lame");
    for (const auto& [extension, codec] : rows) {
        SCOPED_TRACE(extension);
        AvSpec spec;
        spec.format = extension;
        spec.codec = codec;
        spec.pcm = pcm;
        writeAvFile(dir.file("whole." + extension), spec);
        const std::string source = dir.file("damaged." + extension);
        writeFile(source, damagedMidWay(readFile(dir.file("whole." + extension)), extension == "flac" ? 3000 : 2000));
        int n = 0;
        for (const converter::ConvertFormat* format : oneFormatPerBuilder()) {
            SCOPED_TRACE(format->label);
            const std::string output = convertAlone(source, *format, out + "/" + extension + std::to_string(n++));
            if (output.empty() || format->builder == Builder::Aac)
                continue;
            // What the damaged frames held is missing: a FLAC block, a few MP3 frames.
            const int64_t frames = decodedSamples(output);
            EXPECT_LE(frames, static_cast<int64_t>(pcm.frames) + 1152);
            EXPECT_GE(frames, static_cast<int64_t>(pcm.frames) - 8 * 1152);
        }
    }
}

// A float file with huge, NaN and infinite samples converts into every encoder: no encoder
// aborts the process, each output holds every frame, and a float output decodes to finite samples.
TEST_F(OtherToolVerdict, FloatSamplesNoEncoderTakesConvertInEveryFormat)
{
    std::vector<float> samples(2 * 44100);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.25f * static_cast<float>(std::sin(static_cast<double>(i / 2) * 0.05));
    samples[20000] = 3e38f;
    samples[20001] = -3e38f;
    samples[30000] = std::numeric_limits<float>::quiet_NaN();
    samples[30003] = std::numeric_limits<float>::infinity();
    samples[40000] = -std::numeric_limits<float>::infinity();
    for (size_t i = 50000; i < 52000; ++i)
        samples[i] = (i & 2) ? 1e20f : -1e20f;
    const std::string source = dir.file("float.wav");
    writeFile(source, extensibleFloatWav(samples, 44100));
    int n = 0;
    for (const converter::ConvertFormat* format : oneFormatPerBuilder()) {
        SCOPED_TRACE(format->label);
        const std::string output = convertAlone(source, *format, out + "/" + std::to_string(n++));
        if (output.empty())
            continue;
        expectLength(*format, output, 44100, 44100, false);
        bool finite = true;
        forEachDecodedFrame(output, [&](const AVFrame& f) {
            if (av_get_packed_sample_fmt(static_cast<AVSampleFormat>(f.format)) != AV_SAMPLE_FMT_FLT)
                return;
            const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(f.format));
            const int channels = f.ch_layout.nb_channels;
            for (int c = 0; c < (planar ? channels : 1); ++c) {
                const float* at = reinterpret_cast<const float*>(f.extended_data[c]);
                for (int i = 0; i < f.nb_samples * (planar ? 1 : channels); ++i)
                    finite = finite && std::isfinite(at[i]);
            }
        });
        EXPECT_TRUE(finite);
    }
}

// The last track of a CUE image runs to the file's end: over a streaming recorder's WAV, an AIFF
// whose COMM over-declares and an RF64 file it holds the rest of the signal in every format, over
// a cut file it fails and leaves nothing.
TEST_F(OtherToolVerdict, TheLastTrackOfAnImageRunsToItsFilesEnd)
{
    const PcmSpec pcm{2, 44100, 16, false, 2 * 44100 + 300};
    const uint32_t frames = static_cast<uint32_t>(pcm.frames);
    const struct Case {
        std::string what;
        std::string name;
        std::string bytes;
        bool passes;
    } cases[] = {
        {"streamed WAV, data size 0xFFFFFF9B", "a.wav", recorderWav(pcm, 0xFFFFFF9Bu), true},
        {"streamed WAV, data size 0x7FFFFFFF", "b.wav", recorderWav(pcm, 0x7FFFFFFFu), true},
        {"AIFF, COMM over-declares by 5 frames", "c.aif", editorAiff(pcm, frames + 5), true},
        {"RF64", "d.wav", rf64Wav(pcm), true},
        {"WAV cut at 60 %", "e.wav", cut(recorderWav(pcm)), false},
        {"AIFF cut at 60 %", "f.aif", cut(editorAiff(pcm, frames)), false},
    };
    HVAVEncoder encoder(globals);
    encoder.setSleeper(std::make_shared<QuickSleeper>());
    globals.setConvSampleBit("16Bit");
    globals.setConvSampleRate("44.1KHz");
    fs::create_directories(out);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir.file(c.name), c.bytes);
        for (const converter::ConvertFormat* format : oneFormatPerBuilder()) {
            SCOPED_TRACE(format->label);
            globals.setConvSampleFormat(format->label);
            HVAVEncoder::SplitCut track;
            track.source = dir.file(c.name);
            track.outPath = out + "/03." + format->extension;
            track.startFrames = 75; // 1 s in
            track.track = 3;
            const int32_t result = encoder.convertSplitWithFormat(track, nullptr);
            if (!c.passes) {
                EXPECT_NE(result, 0);
                EXPECT_TRUE(filesIn(out).empty());
                continue;
            }
            ASSERT_EQ(result, 0);
            const int64_t rest = frames - 44100;
            if (format->builder != Builder::Aac) {
                EXPECT_EQ(decodedSamples(track.outPath), rest);
            } else {
                EXPECT_EQ(containerLength(track.outPath), rest); // at the source's rate
            }
            if (lossless(format->builder)) {
                EXPECT_EQ(pcmDifference(decodedPcm(track.outPath), expectedPcm(pcm, 44100)), "");
            }
            fs::remove(track.outPath);
        }
    }
    EXPECT_TRUE(tempFiles().empty());
}
