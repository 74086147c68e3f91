// Seed tags of the ID3v2 fuzz target: one frame of each kind, grouped, compressed and
// unsynchronised frames, and an extended header.
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Packs the low 28 bits of v into four bytes of seven bits each, each top bit clear; 200, for
// example, gives 0, 0, 1, 72, since 200 >> 7 is 1 and 200 & 0x7F is 72.
std::string syncsafe(uint32_t v)
{
    return {char((v >> 21) & 0x7F), char((v >> 14) & 0x7F), char((v >> 7) & 0x7F), char(v & 0x7F)};
}

// Writes a version 2.4 frame: the four-character id, the syncsafe size of the body alone, then the
// two flag bytes, high byte first; any prefix comes after the flags and is left out of that size.
std::string frame(const char* id, const std::string& body, uint16_t flags = 0, const std::string& prefix = {})
{
    return std::string(id) + syncsafe(uint32_t(body.size())) + char(flags >> 8) + char(flags) + prefix + body;
}

// Writes a ten-byte header for version 4, revision 0, with the tag flags and the syncsafe size of
// the frames, followed by the frames.
std::string tag(const std::string& frames, uint8_t flags = 0)
{
    return std::string("ID3\x04\x00", 5) + char(flags) + syncsafe(uint32_t(frames.size())) + frames;
}

// Appends the NUL that ends each text field but the last in a frame.
std::string z(const char* text) { return std::string(text) + '\0'; }

} // namespace

std::vector<std::string> vornFuzzSeeds()
{
    const std::string all = frame("TIT2", "\x03" + z("One") + "Two") + frame("TXXX", "\x03" + z("k") + "v")
        + frame("WOAR", "http://x") + frame("WXXX", std::string(1, '\0') + z("d") + "http://y") + frame("UFID", z("o") + "id")
        + frame("MCDI", std::string(24, '\x01')) + frame("COMM", std::string("\x01", 1) + "eng" + std::string("\xFF\xFE" "d\0\0\0", 6) + "\xFF\xFE" "t\0")
        + frame("APIC", std::string(1, '\0') + z("image/png") + '\x03' + z("front") + "\x89PNG")
        + frame("GEOB", "\x03" + z("text/plain") + z("f.txt") + z("obj") + "data") + frame("GRID", z("g") + "\x81" "x")
        + frame("SIGN", "\x81" "sig") + frame("PRIV", z("o") + "p") + frame("PCNT", syncsafe(9))
        + frame("POPM", z("o") + "\x05" + std::string("\x00\x7F\x7F\x7F\x7F", 5));
    // The second and third seeds carry frame flags 0x40, 0x09 and 0x02 with their extra bytes in
    // front of the body; the fourth sets tag flag 0x40 and puts a six-byte extended header ahead
    // of its frame.
    return {
        tag(all),
        tag(frame("TALB", "\x03" "a", 0x40, "\x81") + frame("GRID", z("g") + "\x81", 0x40, "\x81")),
        tag(frame("TPE1", std::string(4, '\0') + "\x03" "b", 0x09) + frame("PRIV", z("o") + std::string("\xFF\x00\x01", 3), 0x02)),
        tag(syncsafe(6) + std::string("\x01\x00", 2) + frame("TCON", "\x03" "17"), 0x40),
    };
}
