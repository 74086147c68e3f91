#pragma once

#include <string>

struct AVDictionary;
struct AVFormatContext;
struct AVInputFormat;
struct AVIOContext;

namespace platform {

// An FFmpeg I/O context over a descriptor, at a position of its own (pread, pwrite), so that the
// readers and the writer of one file never move each other. `seekable`: a regular file (else the
// descriptor is read or written in order). `owned`: the descriptor is closed with the context.
// nullptr when out of memory (an owned descriptor is closed then too). `writeBack`: a writer of a
// file that a durable commit follows hands its bytes to the disk as it goes.
AVIOContext* descriptorIo(int fd, bool seekable, bool writing, bool owned, bool writeBack = false);
// Frees a context descriptorIo made and answers true; false (nothing done) for any other.
bool freeDescriptorIo(AVIOContext*& pb);

// A read context over the file a reader takes for the name held under `path`
// (openHeldForReading in HeldNames.h), through a descriptor of its own; nullptr when the name is
// not held (`held` false) or that file cannot be opened (errno set) or out of memory.
AVIOContext* heldReadIo(const std::string& path, bool& held);

// avformat_open_input (FFmpeg's result) for a demuxer: a local file's name this process holds is
// read from the held file through heldReadIo (never by the name) (the context's I/O is then its caller's, freed by
// closeDemuxer), any other url as the library opens it.
int openDemuxer(AVFormatContext** context, const char* url, const AVInputFormat* format, AVDictionary** options);
// avformat_open_input (FFmpeg's result) for a local file, read through the one descriptor opened
// here and checked on: a name this process holds reads the held file; any other name is opened
// once, without waiting, and only a regular file is read (anything else, a FIFO put at the name
// included, is refused with AVERROR(EINVAL)); the library never opens the name itself. The
// context's I/O is its caller's, freed by closeDemuxer.
int openLocalDemuxer(AVFormatContext** context, const std::string& path, const AVInputFormat* format,
                     AVDictionary** options);
// avformat_close_input, freeing the I/O openDemuxer gave the context.
void closeDemuxer(AVFormatContext** context);

// An io_open for a demuxer's context, whose demuxer opens further files by name (a list's
// entries, a reference): a held name among them opens the held file itself (its /proc/self/fd
// entry: the open file, never a name looked up again), any other url as the library opens it.
int openHeldOrNamed(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options);

} // namespace platform
