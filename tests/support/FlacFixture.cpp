/*
 * Makes, reads and damages FLAC test files with libFLAC. Small builders return FlacBlock objects
 * that own libFLAC metadata. writeFlac passes those blocks to the stream encoder together with
 * samples asked for by channel and index, and the PcmSpec overload feeds it a spec's integer
 * signal, tags and a picture. forEachFlacBlock reads files back through the metadata chain API,
 * and decodeFlac reads them with MD5-checked decoding. setFlacBlockLength rewrites a header's
 * declared length, and writeUndecodableFlac scrambles frame bodies. Any failing libFLAC call
 * becomes std::runtime_error through check.
 */
#include "tests/support/FlacFixture.h"

#include "tests/support/TempDir.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <fstream>
#include <vector>

#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace vorn::test {
namespace {

FlacBlock newBlock(FLAC__MetadataType type)
{
    // From here on FlacBlock owns the object and frees it with FLAC__metadata_object_delete, so a
    // throw later in a builder frees it as well.
    FlacBlock block(FLAC__metadata_object_new(type));
    if (!block)
        throw std::runtime_error("FLAC__metadata_object_new failed");
    return block;
}

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(what);
}

} // namespace

FlacBlock flacPadding(unsigned length)
{
    FlacBlock b = newBlock(FLAC__METADATA_TYPE_PADDING);
    // Only the declared body size is set; libFLAC writes that many zero bytes for a PADDING block.
    b->length = length;
    return b;
}

FlacBlock flacApplication(const std::string& id4, const std::string& data)
{
    FlacBlock b = newBlock(FLAC__METADATA_TYPE_APPLICATION);
    // Exactly four bytes are copied, so id4 must hold at least four characters. Any further
    // characters are ignored.
    std::memcpy(b->data.application.id, id4.data(), 4);
    // With the final true, libFLAC copies the bytes, so the block does not refer to the caller's
    // string after return.
    check(FLAC__metadata_object_application_set_data(
              b.get(), reinterpret_cast<FLAC__byte*>(const_cast<char*>(data.data())), unsigned(data.size()), true),
          "application data");
    return b;
}

FlacBlock flacSeektable(unsigned placeholders)
{
    FlacBlock b = newBlock(FLAC__METADATA_TYPE_SEEKTABLE);
    check(FLAC__metadata_object_seektable_template_append_placeholders(b.get(), placeholders), "seek table");
    return b;
}

FlacBlock flacVorbisComment(const std::vector<std::string>& comments)
{
    FlacBlock b = newBlock(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    for (const std::string& c : comments) {
        // The entry only points at the string for the call, since copy=true makes libFLAC keep its
        // own bytes. Nothing here checks the NAME=value form.
        FLAC__StreamMetadata_VorbisComment_Entry e{FLAC__uint32(c.size()),
                                                   reinterpret_cast<FLAC__byte*>(const_cast<char*>(c.data()))};
        check(FLAC__metadata_object_vorbiscomment_append_comment(b.get(), e, true), "vorbis comment");
    }
    return b;
}

FlacBlock flacCuesheet(uint64_t totalSamples)
{
    FlacBlock b = newBlock(FLAC__METADATA_TYPE_CUESHEET);
    FLAC__StreamMetadata_CueSheet& cs = b->data.cue_sheet;
    std::strcpy(cs.media_catalog_number, "1234567890123");
    cs.lead_in = 0;
    cs.is_cd = false;
    // Resizing to two tracks gives room for track 1 and the lead-out. Only the first track gets an
    // index, set below.
    check(FLAC__metadata_object_cuesheet_resize_tracks(b.get(), 2), "cue sheet tracks");
    cs.tracks[0].number = 1;
    cs.tracks[0].offset = 0;
    std::strcpy(cs.tracks[0].isrc, "ABCDE1234567");
    check(FLAC__metadata_object_cuesheet_track_resize_indices(b.get(), 0, 1), "cue sheet index");
    cs.tracks[0].indices[0].number = 1;
    cs.tracks[0].indices[0].offset = 0;
    cs.tracks[1].number = 255;
    // The lead-out offset is the stream length in samples per channel, so callers pass the same
    // count as FlacAudio::totalSamples.
    cs.tracks[1].offset = totalSamples;
    return b;
}

FlacBlock flacPicture(uint32_t type, const std::string& mime, const std::string& description, uint32_t width,
                      uint32_t height, uint32_t depth, uint32_t colors, const std::string& data)
{
    FlacBlock b = newBlock(FLAC__METADATA_TYPE_PICTURE);
    // The picture type field is an enumeration in libFLAC's struct. The raw 32-bit number is
    // copied into it, so numbers outside the named types are stored as given.
    std::memcpy(&b->data.picture.type, &type, sizeof type);
    check(FLAC__metadata_object_picture_set_mime_type(b.get(), const_cast<char*>(mime.c_str()), true), "mime");
    check(FLAC__metadata_object_picture_set_description(
              b.get(), reinterpret_cast<FLAC__byte*>(const_cast<char*>(description.c_str())), true),
          "description");
    check(FLAC__metadata_object_picture_set_data(
              b.get(), reinterpret_cast<FLAC__byte*>(const_cast<char*>(data.data())), FLAC__uint32(data.size()), true),
          "picture data");
    b->data.picture.width = width;
    b->data.picture.height = height;
    b->data.picture.depth = depth;
    b->data.picture.colors = colors;
    return b;
}

void writeFlac(const std::string& path, const FlacAudio& audio, const std::vector<FlacBlock>& blocks)
{
    std::unique_ptr<FLAC__StreamEncoder, void (*)(FLAC__StreamEncoder*)> enc(FLAC__stream_encoder_new(),
                                                                             FLAC__stream_encoder_delete);
    check(enc != nullptr, "encoder");
    // Every setter runs before init, because libFLAC's setters have no effect once the encoder is
    // initialised.
    FLAC__stream_encoder_set_channels(enc.get(), audio.channels);
    FLAC__stream_encoder_set_bits_per_sample(enc.get(), audio.bitsPerSample);
    FLAC__stream_encoder_set_sample_rate(enc.get(), audio.sampleRate);
    FLAC__stream_encoder_set_total_samples_estimate(enc.get(), audio.totalSamples);
    FLAC__stream_encoder_set_compression_level(enc.get(), 5);
    // Zero keeps the block size that compression level 5 chooses.
    if (audio.blocksize)
        FLAC__stream_encoder_set_blocksize(enc.get(), audio.blocksize);
    // The encoder takes only raw pointers. The FlacBlock objects keep ownership and stay alive
    // until finish returns.
    std::vector<FLAC__StreamMetadata*> raw;
    for (const FlacBlock& b : blocks)
        raw.push_back(b.get());
    if (!raw.empty())
        check(FLAC__stream_encoder_set_metadata(enc.get(), raw.data(), unsigned(raw.size())), "set metadata");
    const auto init = audio.ogg ? FLAC__stream_encoder_init_ogg_file(enc.get(), path.c_str(), nullptr, nullptr)
                                : FLAC__stream_encoder_init_file(enc.get(), path.c_str(), nullptr, nullptr);
    check(init == FLAC__STREAM_ENCODER_INIT_STATUS_OK, "encoder init");
    // Samples are fed 1024 frames at a time. For example, totalSamples 4410 gives four chunks of
    // 1024 and a last chunk of 314.
    constexpr uint64_t kChunk = 1024;
    std::vector<FLAC__int32> buffer(kChunk * audio.channels);
    for (uint64_t done = 0; done < audio.totalSamples;) {
        const uint64_t n = std::min(kChunk, audio.totalSamples - done);
        for (uint64_t i = 0; i < n; ++i)
            for (unsigned c = 0; c < audio.channels; ++c)
                buffer[i * audio.channels + c] = audio.sample ? audio.sample(c, done + i) : 0;
        check(FLAC__stream_encoder_process_interleaved(enc.get(), buffer.data(), unsigned(n)), "encode");
        done += n;
    }
    // finish flushes the last partial frame and closes the file. A false result means the stream
    // was not completed.
    check(FLAC__stream_encoder_finish(enc.get()), "encoder finish");
}

// Each header is one byte holding the last-block flag (0x80) and the type, followed by a 24-bit
// big-endian body length. The walk moves by declared lengths, so a 34-byte block 0 puts the next
// header at 4 + 4 + 34 = 42.
void setFlacBlockLength(const std::string& path, unsigned blockNumber, uint32_t length)
{
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    check(bool(file), "open");
    std::streamoff offset = 4; // after "fLaC"
    for (unsigned number = 0;; ++number) {
        unsigned char header[4];
        file.seekg(offset);
        check(bool(file.read(reinterpret_cast<char*>(header), 4)), "no such block");
        if (number == blockNumber) {
            // Only the low 24 bits of length are written, and the type byte is left as it was.
            const char bytes[3] = {char(length >> 16), char(length >> 8), char(length)};
            file.seekp(offset + 1);
            check(bool(file.write(bytes, 3)), "write");
            return;
        }
        // If the last-block flag appears before blockNumber is reached, the block does not exist.
        // The last block itself can still be the target.
        check(!(header[0] & 0x80), "no such block");
        offset += 4 + ((std::streamoff(header[1]) << 16) | (header[2] << 8) | header[3]);
    }
}

bool forEachFlacBlock(const std::string& path, const std::function<void(const FLAC__StreamMetadata&)>& f)
{
    FLAC__Metadata_Chain* chain = FLAC__metadata_chain_new();
    const bool read = chain && FLAC__metadata_chain_read(chain, path.c_str());
    if (read) {
        FLAC__Metadata_Iterator* it = FLAC__metadata_iterator_new();
        // The iterator starts on STREAMINFO, so the do-while visits it before moving on. f is
        // never called when the chain cannot be read.
        FLAC__metadata_iterator_init(it, chain);
        do
            f(*FLAC__metadata_iterator_get_block(it));
        while (FLAC__metadata_iterator_next(it));
        FLAC__metadata_iterator_delete(it);
    }
    // Deleting the chain frees every block, so the reference given to f is valid only during that
    // call.
    if (chain)
        FLAC__metadata_chain_delete(chain);
    return read;
}

FlacDecoded decodeFlac(const std::string& path)
{
    struct State {
        FlacDecoded result;
        bool error = false;
    } state;
    std::unique_ptr<FLAC__StreamDecoder, void (*)(FLAC__StreamDecoder*)> dec(FLAC__stream_decoder_new(),
                                                                             FLAC__stream_decoder_delete);
    check(dec != nullptr, "decoder");
    // MD5 checking must be switched on before init. Then finish reports a mismatch between the
    // decoded audio and STREAMINFO's signature.
    FLAC__stream_decoder_set_md5_checking(dec.get(), true);
    const auto write = [](const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const*,
                          void* data) {
        // Only a count is kept: a frame's blocksize is its sample count per channel, so the total
        // equals STREAMINFO's total samples for a sound file.
        static_cast<State*>(data)->result.samples += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data) {
        static_cast<State*>(data)->error = true;
    };
    // &state reaches both callbacks as their client data. When init fails, the result is ok =
    // false with zero samples.
    if (FLAC__stream_decoder_init_file(dec.get(), path.c_str(), write, nullptr, error, &state)
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return state.result;
    const bool decoded = FLAC__stream_decoder_process_until_end_of_stream(dec.get());
    const bool md5 = FLAC__stream_decoder_finish(dec.get());
    // ok needs all three: decoding reached the end, finish found no MD5 mismatch, and no error
    // callback fired. A single recoverable frame error is enough to clear it.
    state.result.ok = decoded && md5 && !state.error;
    return state.result;
}

std::function<int32_t(unsigned, uint64_t)> flacSine(double peak, double frequency, const FlacAudio& audio)
{
    // full is the largest positive sample, 2^(bits-1) - 1. For 16 bits that is 32767, so peak 0.5
    // gives an amplitude of 16383.5 before rounding.
    const double full = double((1 << (audio.bitsPerSample - 1)) - 1);
    const double rate = audio.sampleRate;
    // Captured by value, so the function outlives audio. Every channel gets the same value.
    return [=](unsigned, uint64_t i) {
        return int32_t(std::lround(peak * full * std::sin(2 * std::numbers::pi * frequency * double(i) / rate)));
    };
}

void writeFlac(const std::string& path, const PcmSpec& spec,
               const std::vector<std::pair<std::string, std::string>>& comments, const FlacPicture* picture)
{
    check(!spec.isFloat && (spec.bits == 16 || spec.bits == 24), "16 or 24 bits");
    const std::vector<int32_t> samples = pcmIntegers(spec);
    FlacAudio audio;
    audio.sampleRate = spec.sampleRate;
    audio.channels = spec.channels;
    audio.bitsPerSample = spec.bits;
    audio.totalSamples = spec.frames;
    // samples is captured by reference. That is only sound because the lambda is called inside the
    // writeFlac call below, while samples still lives.
    audio.sample = [&samples, channels = spec.channels](unsigned channel, uint64_t index) {
        return samples[index * channels + channel];
    };
    std::vector<FlacBlock> blocks;
    if (!comments.empty()) {
        std::vector<std::string> entries;
        for (const auto& [name, value] : comments)
            entries.push_back(name + "=" + value);
        blocks.push_back(flacVorbisComment(entries));
    }
    if (picture)
        blocks.push_back(flacPicture(picture->type, picture->mime, "", 16, 16, 24, 0, picture->data));
    writeFlac(path, audio, blocks);
}

std::string writeUndecodableFlac(const std::string& path)
{
    PcmSpec spec;
    spec.channels = 1;
    // Mono, three seconds at 44100 frames per second. Every other field keeps PcmSpec's defaults.
    spec.frames = 3 * 44100;
    writeFlac(path, spec);
    std::string bytes = readFile(path);
    const auto isSync = [&](size_t k) { return bytes[k] == '\xff' && bytes[k + 1] == '\xf8'; };
    // The scan starts at the first 0xFF 0xF8 pair at or after byte 42.
    size_t frame = bytes.find("\xff\xf8", 42);
    // frame tracks the most recent sync position. A byte is XORed only when it lies at least 16
    // bytes past that sync and is not directly followed by another sync pair. Each sync, the 15
    // bytes after it, and the byte before the next sync are kept.
    for (size_t k = frame; k + 1 < bytes.size(); ++k) {
        if (isSync(k))
            frame = k;
        else if (k >= frame + 16 && k + 2 < bytes.size() && !isSync(k + 1))
            bytes[k] = static_cast<char>(bytes[k] ^ 0x5a);
    }
    writeFile(path, bytes);
    return path;
}

} // namespace vorn::test
