/*
 * Tracks the local files a run reads and writes, so that an input and an output are never the same
 * file. Input opens go through openWatched, which refuses a file already recorded as written and
 * records every file it reads. Concat lists are scanned for their entries, including nested lists,
 * and outputs are recorded with note_output_file. Two files match by device and inode when both
 * exist, or else by their normalised absolute path. The shared lists are guarded by
 * state.files_lock. input_at checks a prospective output against the open inputs, the descriptors
 * a pipe input reads, and every file recorded as read.
 */
#include "Converter/driver/FilesRead.h"

#include "Converter/driver/DriverRunState.h"
#include "platform/foundation/DescriptorIo.h"
#include "platform/foundation/HeldNames.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/mem.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <cstring>
#include <filesystem>
#include <cstdio>
#include <memory>
#include <iterator>
#include <mutex>

namespace fs = std::filesystem;

namespace driver {

namespace {

// Identity is recorded only when stat succeeds. The absolute path is kept either way, so a file
// not created yet can still be matched by name.
LocalFile localFile(const std::string& path, const std::string& url)
{
    LocalFile file;
    file.url = url;
    std::error_code ec;
    file.path = fs::absolute(path, ec).lexically_normal().string();
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        file.exists = true;
        file.device = st.st_dev;
        file.inode = st.st_ino;
    }
    return file;
}

bool sameFile(const LocalFile& a, const LocalFile& b)
{
    // stat follows symbolic links, so matching identities also catch a file reached through a link
    // or a hard link.
    return (a.exists && b.exists && a.device == b.device && a.inode == b.inode) || a.path == b.path;
}

int openWatched(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options)
{
    // Installed as the demuxer's io_open. Opens for writing and urls of other protocols pass
    // through unchecked.
    auto* state = static_cast<DriverRunState*>(s->opaque);
    const std::string path = local_path(url);
    if (state && !(flags & AVIO_FLAG_WRITE) && !path.empty()) {
        const LocalFile file = localFile(path, url);
        // The lock is held while comparing and appending, so concurrent opens see one consistent
        // list.
        std::lock_guard<std::mutex> guard(state->files_lock);
        for (const LocalFile& output : state->files_written) {
            if (sameFile(file, output)) {
                state->log(AV_LOG_FATAL, "Input file '%s' is the output file '%s' itself; it is not read.\n", url,
                           output.url.c_str());
                return AVERROR(EPERM);
            }
        }
        state->files_read.push_back(file);
    }
    // A source this process holds open is read from the file it holds.
    return platform::openHeldOrNamed(s, pb, url, flags, options);
}

// The entries of a concat list as its reader takes them: a "file" line's name (quoted and escaped
// as the reader unquotes it), relative to the list's folder unless absolute or of a protocol.
std::vector<std::string> concatEntries(const std::string& listPath)
{
    // At most 16 MiB of the list is read. A list that cannot be opened yields no entries.
    constexpr size_t kLimit = 16 << 20;
    std::string text;
    if (const std::unique_ptr<FILE, int (*)(FILE*)> in(platform::openForReading(listPath), std::fclose); in) {
        text.resize(kLimit);
        text.resize(std::fread(text.data(), 1, kLimit, in.get()));
    }
    const std::string folder = fs::path(listPath).parent_path().string();
    std::vector<std::string> entries;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const char* cursor = line.c_str();
        char* keyword = av_get_token(&cursor, " \t\r");
        // Only lines whose first token is 'file' give entries; every other directive is skipped.
        const bool isFile = keyword && std::strcmp(keyword, "file") == 0;
        av_free(keyword);
        if (!isFile)
            continue;
        cursor += std::strspn(cursor, " \t\r");
        char* name = av_get_token(&cursor, " \t\r");
        if (name && *name) {
            const std::string entry = name;
            const char* protocol = avio_find_protocol_name(name);
            // Plain relative names are joined to the list's folder, while 'file:' urls, absolute
            // paths and other protocols stay as written. E.g. list '/m/l.txt' with 'file a.mp4'
            // gives '/m/a.mp4'.
            const bool plain = protocol && std::strcmp(protocol, "file") == 0 && std::strncmp(name, "file:", 5) != 0;
            entries.push_back(plain && entry[0] != '/' && !folder.empty() ? folder + "/" + entry : entry);
        }
        av_free(name);
    }
    return entries;
}

// Whether the file starts as a concat list that its reader takes by its content.
bool isConcatList(const std::string& path)
{
    static constexpr char kHeader[] = "ffconcat version 1.0";
    const std::unique_ptr<FILE, int (*)(FILE*)> in(platform::openForReading(path), std::fclose);
    char head[sizeof kHeader - 1] = {};
    // The first 20 bytes must equal the header exactly. A shorter or unreadable file is not a
    // list.
    return in && std::fread(head, 1, sizeof head, in.get()) == sizeof head && std::memcmp(head, kHeader, sizeof head) == 0;
}

// The descriptor a pipe: url reads ("-" and "pipe:" standard input); -1 for another protocol.
int pipeDescriptor(const char* url)
{
    if (!url)
        return -1;
    if (std::strcmp(url, "-") == 0)
        return STDIN_FILENO;
    const char* proto = avio_find_protocol_name(url);
    if (!proto || std::strcmp(proto, "pipe") != 0)
        return -1;
    const char* number = std::strchr(url, ':');
    // E.g. 'pipe:3' gives 3, while 'pipe:' and 'pipe' give standard input.
    if (!number || !number[1])
        return STDIN_FILENO;
    char* end = nullptr;
    const long fd = std::strtol(number + 1, &end, 10);
    // A malformed or out-of-range number also falls back to standard input.
    return *end == '\0' && fd >= 0 && fd <= INT_MAX ? static_cast<int>(fd) : STDIN_FILENO;
}

} // namespace

std::string local_path(const char* url)
{
    // E.g. 'file:/tmp/a' and '/tmp/a' both give '/tmp/a'. A url with no known protocol, or a
    // protocol other than 'file', gives an empty string.
    const char* proto = url ? avio_find_protocol_name(url) : nullptr;
    if (!proto || std::strcmp(proto, "file") != 0)
        return {};
    return std::strncmp(url, "file:", 5) == 0 ? url + 5 : url;
}

void watch_input_opens(DriverRunState& state, AVFormatContext* ic)
{
    // openWatched finds the run state through opaque.
    ic->opaque = &state;
    ic->io_open = openWatched;
}

void note_concat_entries(DriverRunState& state, AVFormatContext* ic)
{
    const std::string list = local_path(ic->url);
    // Only a concat demuxer opened on a local list is scanned.
    if (!ic->iformat || std::strcmp(ic->iformat->name, "concat") != 0 || list.empty())
        return;
    // An entry that is a list itself (its reader takes one by its header) is read as one, to a
    // depth no real list needs.
    constexpr int kMaxDepth = 16;
    // A stack of (list, depth) pairs is used instead of recursion. Every local entry is recorded
    // as read before any check for a nested list.
    std::vector<std::pair<std::string, int>> lists = {{list, 0}};
    while (!lists.empty()) {
        const auto [current, depth] = lists.back();
        lists.pop_back();
        for (const std::string& entry : concatEntries(current)) {
            const std::string path = local_path(entry.c_str());
            if (path.empty())
                continue;
            const LocalFile file = localFile(path, entry);
            {
                std::lock_guard<std::mutex> guard(state.files_lock);
                state.files_read.push_back(file);
            }
            if (depth < kMaxDepth && isConcatList(path))
                lists.emplace_back(path, depth + 1);
        }
    }
}

std::string input_at(DriverRunState& state, const std::string& filename)
{
    const std::string path = local_path(filename.c_str());
    // Only a local output can collide with an input, so any other protocol returns empty.
    if (path.empty())
        return {};
    const LocalFile output = localFile(path, filename);
    // Open inputs are checked first by their own urls, then the files recorded while reading.
    for (const auto& input : state.input_files) {
        const char* url = input->demuxer ? input->demuxer->url : nullptr;
        const std::string inputPath = local_path(url);
        if (!inputPath.empty() && sameFile(localFile(inputPath, url), output))
            return url;
        // Standard input (or another descriptor) redirected from the output's file.
        struct stat st {};
        // A pipe input matches when its descriptor's device and inode equal those of the existing
        // output file.
        if (const int fd = pipeDescriptor(url); fd >= 0 && output.exists && ::fstat(fd, &st) == 0
            && st.st_dev == output.device && st.st_ino == output.inode)
            return url;
    }
    // files_read can grow from other opens, so it is scanned under the lock.
    std::lock_guard<std::mutex> guard(state.files_lock);
    for (const LocalFile& input : state.files_read) {
        if (sameFile(input, output))
            return input.url;
    }
    return {};
}

void note_output_file(DriverRunState& state, const std::string& filename)
{
    const std::string path = local_path(filename.c_str());
    if (path.empty())
        return;
    const LocalFile file = localFile(path, filename);
    std::lock_guard<std::mutex> guard(state.files_lock);
    state.files_written.push_back(file);
}

} // namespace driver
