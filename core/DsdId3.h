#pragma once

// ID3v2 tags of DSF and DSDIFF files: read (versions 2.2 to 2.4) into a plain record, and write
// a file anew with a fresh ID3v2.3 tag (text frames, one APIC frame) where it keeps its tag.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

struct DsdId3Tags {
    int64_t offset;     // where the tag starts (read) or is to start (write); 0 = unknown
    char* title;        // TIT2; every text is owned (malloc), NUL-terminated, or null
    char* artist;       // TPE1
    char* album;        // TALB
    char* album_artist; // TPE2
    char* composer;     // TCOM
    char* conductor;    // TPE3
    char* genre;        // TCON
    char* disc;         // TPOS
    char* track;        // TRCK
    char* year;         // TYER
    char* copyright;    // TCOP
    char* publisher;    // TPUB
    char* encoder;      // TSSE
    char* comment;      // COMM
    int32_t picture_type;    // 1 JPEG, 2 PNG, 0 none
    uint32_t picture_length; // bytes of picture
    unsigned char* picture;  // owned (malloc) or null
};

DsdId3Tags* dsd_id3_tags_new();
void dsd_id3_tags_free(DsdId3Tags* tags);

// Owning handle for callers that prefer RAII.
struct DsdId3TagsDeleter {
    void operator()(DsdId3Tags* tags) const { dsd_id3_tags_free(tags); }
};
using DsdId3TagsPtr = std::unique_ptr<DsdId3Tags, DsdId3TagsDeleter>;

// Tag offset of an open file by its extension ("dsf": the header's metadata pointer, "dff": the
// byte after the FRM8 container); 0 for a null file or extension, another extension or a short
// header. Reads from the start of the file.
int64_t dsd_find_id3_offset(FILE* file, const char* extension);

// 0 when an ID3 tag was found at the offset and its frames were read; -1 otherwise. The record's
// offset holds the offset found either way. Sizes are checked against the file.
int dsd_id3_read(const char* path, DsdId3Tags* tags, const char* extension);

// Frame writers: the destination must hold dsd_id3_text_frame_length(frameId, text) or picture
// length + 24 bytes. Both return the frame length. ASCII text takes text length + 12 bytes
// (encoding 0); other UTF-8 text is stored as UTF-16 with a byte-order mark (encoding 1). A COMM
// frame holds the language "eng" and an empty description before its text.
size_t dsd_id3_text_frame_length(const char* frameId, const char* text);
size_t dsd_id3_text_frame(unsigned char* destination, const char* frameId, const char* text);
size_t dsd_id3_picture_frame(unsigned char* destination, int32_t pictureType, uint32_t pictureLength,
                             const unsigned char* picture);

// Copies the source's audio part into the destination, pointing the DSF header at where the tag
// will go. The part ends where the source's own layout says, whatever a metadata pointer claims:
// at the end of a DSF file's data chunk, after a DSDIFF file's FRM8 container, clamped to the
// source's length; the record's offset is set to it. Returns the bytes copied, or -1 (with a log
// line when the layout is not usable) when the source has no such end or a read or write failed.
int64_t dsd_copy_audio_part(FILE* source, FILE* destination, DsdId3Tags* tags, const char* extension);

// Assembles the tag and writes it at the destination's position; returns the bytes written
// (0 when it could not be written whole, or the tag cannot be encoded).
int64_t dsd_id3_write(FILE* destination, const DsdId3Tags* tags);

// Writes the source's audio and a fresh tag to the destination, a file it makes new or the
// empty file reserved for it (platform::openEmptyFileForWriting: anything else under the name,
// a symbolic link included, gives 0 and stays untouched). The tag goes behind the audio part, but
// for a DSDIFF file whose tag is the data of an "ID3 " chunk (of the container or of PROP) and
// none follows the container: there the new tag takes that chunk's place, every other byte stays
// as it was and the sizes of the container and of PROP grow with the chunk; a chunk that runs past
// what holds it is refused. Returns the tag's byte count only when the whole file was written,
// flushed and closed, and read back it holds the source's audio part (or chunks) and the tag where
// its header (or its chunk) names it; otherwise 0, and the destination file is removed. The source
// is never changed.
int64_t dsd_id3_save_file(const char* sourcePath, const char* destinationPath, DsdId3Tags* tags,
                          const char* extension);

// Where the tag that dsd_id3_read reads starts (its header); 0 when the file has none.
int64_t dsd_id3_tag_position(const char* path, const char* extension);
int64_t dsd_id3_tag_position(FILE* file, const char* extension);

// dsd_id3_save_file with the whole tag given as bytes (an ID3v2 tag of any version). On failure
// (0) `reason`, when given, tells why: the source cannot be read or is cut short, the destination
// cannot be made or written (a full disk), or it does not read back as written.
int64_t dsd_save_file_with_tag(const char* sourcePath, const char* destinationPath, const std::string& tag,
                               const char* extension, std::string* reason);

// Byte helpers.
uint32_t dsd_id3_tag_size(const unsigned char* header); // synchsafe size + 10 (+ 10 with footer)
void dsd_synchsafe_encode(uint32_t value, unsigned char* out);
uint64_t dsd_read_be64(const unsigned char* p);
uint32_t dsd_read_be32(const unsigned char* p);
void dsd_write_be32(unsigned char* p, uint32_t value);
