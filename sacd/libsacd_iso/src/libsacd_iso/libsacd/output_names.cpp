/*
 * Turns disc texts into output folder and file names, and makes those files and folders on disk.
 * Each text passes through name_part, which cuts and cleans it, then goes into a format by
 * expand_name_format and is cleaned again by clean_file_name or clean_dir_name. build_path joins
 * root, folder, name and extension. The uniqueness helpers either probe that path with stat or
 * reserve it by exclusive creation, adding " (n)" until a name is free. make_dirs and
 * make_parent_dirs create missing folders one prefix at a time.
 */
#include "libsacd/output_names.h"

#include "libsacd/disc_texts.h"
#include "libsacd/string_utils.h"
#include "platform/foundation/NameText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace sacd {

namespace {

// The limit applies before cleaning, so a cleaned part can come out shorter.
constexpr std::size_t NAME_PART_BYTES = 59;

// Forbidden bytes are 0x01 to 0x1F, 0x7F and the listed punctuation, plus '/' only when
// allow_slash is false. NUL and bytes from 0x80 up pass, so multibyte UTF-8 is untouched here.
bool forbidden(unsigned char c, bool allow_slash)
{
    if ((c >= 0x01 && c <= 0x1F) || c == 0x7F)
        return true;
    switch (c) {
    case '"': case '*': case ':': case '<': case '>': case '?': case '\\': case '|':
        return true;
    case '/':
        return !allow_slash;
    default:
        return false;
    }
}

// Forbidden bytes become blanks before runs collapse and ends are trimmed, so "a : b" becomes "a
// b" and then "a b".
void clean_name(std::string& text, bool allow_slash)
{
    text = platform::nameText(text);
    for (char& c : text)
        if (forbidden(static_cast<unsigned char>(c), allow_slash))
            c = ' ';
    collapse_blanks(text);
    trim_spaces(text);
}

// A disc text prepared for a name: optionally cut at ';', at most 59 bytes, cleaned.
std::string name_part(std::string text, bool cut_at_semicolon)
{
    // The cut at ';' comes before the byte limit: "X; Y" keeps "X". With no ';', find gives npos
    // and substr keeps the whole text.
    if (cut_at_semicolon)
        text = text.substr(0, text.find(';'));
    cut_utf8(text, NAME_PART_BYTES);
    clean_file_name(text);
    return text;
}

std::string album_part(const disc_handle& handle)
{
    return name_part(album_title_text(handle), true);
}

// The year is zero-padded to four digits: 1999 gives "1999", and 0 gives "0000".
std::string year_text(const disc_handle& handle)
{
    char year[8];
    std::snprintf(year, sizeof year, "%04d", handle.mtoc.disc_year);
    return year;
}

// Any successful stat counts, whatever kind of entry it is, so a folder of that name also blocks a
// file name.
bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string numbered(const std::string& name, int n)
{
    return name + " (" + std::to_string(n) + ")";
}

} // namespace

std::string album_dir_name(const disc_handle& handle)
{
    const std::string artist = name_part(disc_artist_text(handle), true);
    const std::string album = album_part(handle);
    // The format depends on which parts survived cleaning. "Unknown Album" has no directive, so
    // expansion leaves it unchanged. Artist "A" with an empty album gives "A".
    const char* format = !artist.empty() && !album.empty() ? "%A - %L"
                         : !artist.empty()                 ? "%A"
                         : !album.empty()                  ? "%L"
                                                           : "Unknown Album";
    std::string name = expand_name_format(format, 0, year_text(handle), artist, album, {});
    // The joined name is cleaned again as a folder, because parts cleaned as file names keep
    // trailing dots. Album "Vol..." becomes "Vol", and a name emptied this way falls back to the
    // fixed text.
    clean_dir_name(name);
    return name.empty() ? "Unknown Album" : name;
}

std::string track_file_name(const disc_handle& handle, int area, int track, std::string_view given_name)
{
    std::string performer, title;
    // An area or track index out of range leaves performer and title empty, so the name falls back
    // to the album or the fixed text.
    if (area >= 0 && area < handle.area_count) {
        const area_info& info = handle.area[static_cast<std::size_t>(area)];
        if (track >= 0 && static_cast<std::size_t>(track) < info.texts.size()) {
            performer = name_part(info.texts[static_cast<std::size_t>(track)][track_text_performer], false);
            title = name_part(info.texts[static_cast<std::size_t>(track)][track_text_title], false);
        }
    }
    const std::string album = album_part(handle);
    const char* format;
    if (!given_name.empty()) {
        // The given name replaces any disc title and is cleaned as a file name only, without the
        // byte limit of name_part.
        title = given_name;
        clean_file_name(title);
        format = "%N. %T";
    } else if (!performer.empty() && !title.empty()) {
        format = "%N. %A-%T";
    } else if (!performer.empty()) {
        format = "%N. %A";
    } else if (!title.empty()) {
        format = "%N. %T";
    } else if (!album.empty()) {
        format = "%N. %L";
    } else {
        format = "%N. Unknown Artist";
    }
    // Tracks count from 0 here and from 1 in the name: track 2 with performer "P" and title "T"
    // gives "03. P-T".
    return expand_name_format(format, track + 1, year_text(handle), performer, album, title);
}

std::string expand_name_format(std::string_view format, int number, std::string_view year,
                               std::string_view artist, std::string_view album, std::string_view title)
{
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A '%' as the last character has nothing to expand and is copied as is. An unknown
        // directive such as "%Q" produces nothing.
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        switch (format[++i]) {
        case 'A': out += artist; break;
        case 'L': out += album; break;
        case 'T': out += title; break;
        case 'Y': out += year; break;
        case 'N':
            // Every track is numbered (at least two digits), so names never collide.
            if (number >= 1) {
                // A number of 7 gives "07", while 123 gets no padding and gives "123".
                if (number < 10)
                    out += '0';
                out += std::to_string(number);
            }
            break;
        case '%': out += '%'; break;
        default: break;
        }
    }
    return out;
}

void clean_file_name(std::string& text)
{
    clean_name(text, false);
    if (text == "." || text == "..")
        text.clear();
}

void clean_dir_name(std::string& text)
{
    clean_name(text, true);
    // Trailing dots are cut first. A text made only of dots, such as "...", gives npos and becomes
    // empty.
    const std::size_t end = text.find_last_not_of('.');
    text.resize(end == std::string::npos ? 0 : end + 1);
    // Whether the name is absolute is fixed before the loop, so an absolute name keeps its leading
    // slash.
    const bool relative = !text.starts_with('/');
    for (;;) {
        // The loop repeats because each round can uncover more. "./../a" becomes "/../a", then
        // "../a", then "/a", and ends at "a".
        text.erase(0, text.find_first_not_of('.'));
        trim_spaces(text);
        // A relative name stays relative: "../out" is "out", never "/out".
        if (!relative || !text.starts_with('/'))
            break;
        text.erase(0, text.find_first_not_of('/'));
    }
}

std::string build_path(std::string_view root, std::string_view folder, std::string_view name,
                       std::string_view extension)
{
    // Root is used as given, uncleaned. An empty root adds no slash, so the path stays relative to
    // the working folder.
    std::string path(root);
    if (!root.empty())
        path += '/';
    std::string clean_folder(folder);
    clean_dir_name(clean_folder);
    // A folder that cleans to nothing adds no separator: root "out", folder "...", name "a" and
    // extension "dsf" give "out/a.dsf".
    if (!clean_folder.empty())
        path += clean_folder + '/';
    std::string clean(name);
    clean_file_name(clean);
    path += clean;
    if (!extension.empty()) {
        path += '.';
        path += extension;
    }
    return path;
}

void unique_file_name(std::string& name, std::string_view extension)
{
    // The probe path uses the cleaned name, but name itself is returned uncleaned apart from the
    // added number.
    if (!exists(build_path({}, {}, name, extension)))
        return;
    for (int n = 1;; ++n) {
        std::string candidate = numbered(name, n);
        if (!exists(build_path({}, {}, candidate, extension))) {
            name = std::move(candidate);
            return;
        }
    }
}

std::vector<reserved_file> reserve_file_names(std::string& name, std::initializer_list<std::string_view> extensions)
{
    for (int n = 0;; ++n) {
        const std::string candidate = n == 0 ? name : numbered(name, n);
        std::vector<reserved_file> files;
        int error = 0;
        for (std::string_view extension : extensions) {
            reserved_file file{build_path({}, {}, candidate, extension)};
            // With O_EXCL, creation fails with EEXIST where the file exists, so checking and
            // creating happen in one step. The umask reduces 0666.
            const int fd = ::open(file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                error = errno;
                break;
            }
            struct stat st {};
            // A failed fstat still closes the descriptor and records the file, so the cleanup
            // below removes it too.
            if (::fstat(fd, &st) != 0)
                error = errno;
            ::close(fd);
            file.device = st.st_dev;
            file.inode = st.st_ino;
            files.push_back(std::move(file));
            if (error)
                break;
        }
        if (!error) {
            name = candidate;
            return files;
        }
        // Files already made for this candidate are removed, so no partial set remains. With "dsf"
        // and "cue", a created "x.dsf" is unlinked when "x.cue" exists, and "x (1)" is tried next.
        for (const reserved_file& made : files)
            ::unlink(made.path.c_str());
        // Only EEXIST moves on to the next number. Any other error ends the search with errno
        // restored, because unlink may have changed it.
        if (error != EEXIST) {
            errno = error;
            return {};
        }
    }
}

void unique_dir_name(std::string_view root, std::string& name)
{
    // With a root, the candidate is cleaned as a folder before the check. Without a root, it is
    // checked as given.
    auto path_of = [&](const std::string& candidate) {
        if (root.empty())
            return candidate;
        std::string folder = candidate;
        clean_dir_name(folder);
        return std::string(root) + '/' + folder;
    };
    if (!exists(path_of(name)))
        return;
    for (int n = 1;; ++n) {
        std::string candidate = numbered(name, n);
        if (!exists(path_of(candidate))) {
            name = std::move(candidate);
            return;
        }
    }
}

int make_dirs(const std::string& path, mode_t mode)
{
    // The search starts at index 1 so an absolute path's leading slash gives no empty prefix. For
    // "a/b/c", mkdir runs on "a", then "a/b", then the full path.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), mode) == 0)
            continue;
        const int error = errno;
        // EEXIST and EISDIR mean the prefix is already there. Any other error, apart from the
        // refusals below, stops at once with errno from mkdir.
        if (error != EEXIST && error != EISDIR && error != EACCES && error != EROFS)
            return -1;
        // A folder that may not be made is fine where it exists already; where it does not, the
        // refusal is why the path cannot be made.
        struct stat st {};
        if ((error == EACCES || error == EROFS) && ::stat(prefix.c_str(), &st) != 0) {
            errno = error;
            return -1;
        }
    }
    // The full path is made last and its own result is returned, so a final folder that already
    // exists gives -1.
    return ::mkdir(path.c_str(), mode) == 0 ? 0 : -1;
}

int make_parent_dirs(const std::string& path, mode_t mode)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return 0;   // in the working folder or the root
    const std::string parent = path.substr(0, slash);
    // The result of make_dirs is ignored, since an existing parent also yields -1. Success is
    // judged by whether the parent is a folder afterwards.
    make_dirs(parent, mode);
    struct stat st {};
    return ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

} // namespace sacd
