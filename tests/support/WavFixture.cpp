#include "tests/support/WavFixture.h"

#include <cstring>

namespace vorn::test {

namespace {
void le(std::string& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}
} // namespace

std::string riffChunk(const std::string& id, const std::string& data)
{
    std::string out = id.substr(0, 4);
    le(out, data.size(), 4);
    out += data;
    if (data.size() % 2)
        out.push_back('\0');
    return out;
}

std::string wavBytes(const PcmSpec& spec, const std::string& extraChunks)
{
    const unsigned bytesPerSample = spec.bits / 8;
    std::string fmt;
    le(fmt, spec.isFloat ? 3 : 1, 2);
    le(fmt, spec.channels, 2);
    le(fmt, spec.sampleRate, 4);
    le(fmt, uint64_t{spec.sampleRate} * spec.channels * bytesPerSample, 4);
    le(fmt, spec.channels * bytesPerSample, 2);
    le(fmt, spec.bits, 2);

    std::string data;
    if (spec.isFloat) {
        for (float f : pcmFloats(spec)) {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            le(data, bits, 4);
        }
    } else {
        for (int32_t s : pcmIntegers(spec))
            le(data, static_cast<uint32_t>(s), static_cast<int>(bytesPerSample));
    }
    const std::string body = "WAVE" + riffChunk("fmt ", fmt) + riffChunk("data", data) + extraChunks;
    std::string out = "RIFF";
    le(out, body.size(), 4);
    return out + body;
}

} // namespace vorn::test
