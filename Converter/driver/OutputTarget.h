#pragma once

#include "platform/foundation/FileReplace.h"

#include <memory>
#include <optional>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace driver {

// The local file an output's muxer writes, through an AVIOContext of ours over one descriptor, so
// that no name is opened again once it was checked:
// - a name this process holds (a reserved output, a replacement's temporary: platform::HeldNames)
//   is written through the descriptor it was made with, emptied first;
// - an existing character device or FIFO is opened once, without truncation, and written into;
// - a name nothing has is made (O_EXCL, never through a link) and written as it grows; it is
//   removed (while it is still the file made) when it got no trailer or a fault failed the run
//   (a tag rewrite a stop ended halfway included: it holds part of its source);
// - a name a file (or a link) has gets a temporary in the real file's folder
//   (platform::FileReplacement) that takes its place once the output is complete and the run
//   succeeded, so a failed run leaves the file that was there as it was. The muxer's second pass over its own output (a
//   moved index) reads the temporary.
class OutputTarget {
public:
    // Opens the target of `path` and installs its I/O on the muxer context; an AVERROR on failure
    // with `error` saying why. `replaceExisting`: whether the temporary may take the place of a
    // file that is at the name then (-y); without it only a new file is made.
    static int open(AVFormatContext* muxer, const std::string& path, bool replaceExisting,
                    std::unique_ptr<OutputTarget>& target, std::string& error);
    ~OutputTarget();
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;

    // Puts a complete output of a successful run in its place (its trailer was written); any
    // other output of its own making is removed, and a file that was at the name stays as it
    // was. false with `error` set when the output could not take its place.
    bool finish(bool complete, bool runSucceeded, std::string& error);

private:
    OutputTarget() = default;
    static int ioOpen(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options);
    static int ioClose(AVFormatContext* s, AVIOContext* pb);

    AVFormatContext* muxer_ = nullptr;
    std::string path_;
    int fd_ = -1;
    std::optional<platform::FileReplacement> replacement_;
    int folderFd_ = -1;       // the folder of a file made here
    std::string name_;
    struct stat made_ {};     // that file
    AVIOContext* pb_ = nullptr;
    bool seekable_ = false;
    bool held_ = false;   // a name this process holds
    decltype(AVFormatContext::io_open) defaultOpen_ = nullptr;
    decltype(AVFormatContext::io_close2) defaultClose_ = nullptr;
};

} // namespace driver
