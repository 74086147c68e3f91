/*
 * Builds AIFF file bytes in memory. A FORM container holds the "AIFF" tag, then a COMM chunk with
 * channels, frame count, bit depth and the sample rate as an 80-bit float. Next comes an SSND
 * chunk with the PcmSpec's integer samples written big-endian, and last any extra chunks, appended
 * as given.
 */
#include "tests/support/AiffFixture.h"

#include <cstdint>

namespace vorn::test {

namespace {
void be(std::string& out, uint64_t v, int bytes)
{
    // Writes the low `bytes` bytes of v, most significant first; 0x1234 written in 2 bytes gives
    // 12 34.
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

// The 80-bit extended float of a whole, positive sample rate.
std::string extended(unsigned rate)
{
    // Finds the highest set bit. For 44100 that is bit 15, so the exponent field is 16383 + 15 =
    // 16398, and shifting by 63 - 15 = 48 puts that bit at bit 63 of the mantissa.
    int exponent = 31;
    while (!(rate & (1u << exponent)))
        --exponent;
    std::string out;
    be(out, 16383 + exponent, 2);
    be(out, uint64_t{rate} << (63 - exponent), 8);
    return out;
}
} // namespace

std::string iffChunk(const std::string& id, const std::string& data)
{
    std::string out = id.substr(0, 4);
    // The size counts the data only; the pad byte added after odd-sized data is not included in
    // it.
    be(out, data.size(), 4);
    out += data;
    if (data.size() % 2)
        out.push_back('\0');
    return out;
}

std::string aiffBytes(const PcmSpec& spec, const std::string& extraChunks)
{
    const unsigned bytesPerSample = spec.bits / 8;
    std::string comm;
    be(comm, spec.channels, 2);
    be(comm, spec.frames, 4);
    be(comm, spec.bits, 2);
    comm += extended(spec.sampleRate);

    std::string sound(8, '\0'); // offset and block size
    for (int32_t s : pcmIntegers(spec))
        be(sound, static_cast<uint32_t>(s), static_cast<int>(bytesPerSample));
    const std::string body = "AIFF" + iffChunk("COMM", comm) + iffChunk("SSND", sound) + extraChunks;
    std::string out = "FORM";
    // The FORM size covers everything after its own size field: the "AIFF" tag, both chunks and
    // the extra chunks.
    be(out, body.size(), 4);
    return out + body;
}

} // namespace vorn::test
