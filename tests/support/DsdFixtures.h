#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vorn::test {

// A DSD stream for a hand-built DSF or DSDIFF file.
struct DsdSpec {
    unsigned channels = 2;
    unsigned sampleRate = 2822400;
    std::size_t bytesPerChannel = 4 * 4096; // 8 one-bit samples per byte
    bool sine = false;                      // 1 kHz at −6 dB through a sigma-delta modulator; else silence
    std::string tag;                        // bytes placed after the audio (an ID3 tag), may be empty
    bool pointerToTag = true;               // DSF: the header's metadata pointer names the tag (else 0)
    std::string compression = "DSD ";       // DSDIFF: the CMPR chunk's type
    // DSDIFF: when not empty, the sound is a "DST " chunk of these frames (FRTE, then one DSTF
    // chunk a frame, at 75 frames a second) in place of the "DSD " chunk; CMPR says "DST ".
    std::vector<std::string> dstFrames;
    std::string propChunks;  // DSDIFF: chunks (header and all) at the end of the PROP chunk
    std::string innerChunks; // DSDIFF: chunks at the end of the FRM8 container, after the sound
};

// DSF: "DSD " chunk, "fmt " chunk, "data" chunk (blocks of 4096 bytes per channel), then the tag.
std::string dsfBytes(const DsdSpec& spec);
// DSDIFF: FRM8 container with FVER, PROP (FS, CHNL, CMPR, then `propChunks`), the "DSD "
// (or "DST ") sound chunk and `innerChunks`, then the tag.
std::string dffBytes(const DsdSpec& spec);
// One DSDIFF chunk for `propChunks` and `innerChunks`: id, big-endian 8-byte size, content and a
// pad byte when the content's length is odd.
std::string dsdiffChunk(const std::string& id, const std::string& content);

// Frame content helpers for id3v2Tag: a text frame's content (encoding byte 0, text, NUL) and an
// APIC content (encoding, MIME, NUL, picture type (3, the front cover), empty description, picture).
std::string id3TextContent(const std::string& text);
// A text frame's content in another encoding: 1 UTF-16 with a byte-order mark, 2 UTF-16BE,
// 3 UTF-8 (`utf8` is converted for 1 and 2); 0 takes the bytes as given.
std::string id3TextContent(const std::string& utf8, int encoding);
// A COMM or USLT frame's content: encoding 0, language "eng", empty description, text.
std::string id3LanguageTextContent(const std::string& text);
std::string id3PictureContent(const std::string& mime, const std::string& picture, int pictureType = 3);
// One frame: id, big-endian size (synchsafe for version 4), two flag bytes, content; for version 2
// a 3-letter id and a 3-byte size without flags.
std::string id3Frame(const std::string& id, const std::string& content, int version = 3);
// A whole tag of the given frames (already built), with header version 2, 3 or 4 and flags
// (0x80: the frames are unsynchronised, see id3Unsynchronised).
std::string id3v2Tag(const std::string& frames, int version = 3, int flags = 0);
// The bytes unsynchronised: a zero byte after every 0xFF that ends them or comes before a zero
// byte or a byte of three high bits.
std::string id3Unsynchronised(const std::string& bytes);

} // namespace vorn::test
