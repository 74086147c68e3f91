#pragma once

// Output folder and file names built from the disc texts, name cleaning and path helpers.

#include "libsacd/disc_handle.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>
#include <sys/types.h>

namespace sacd {

// "%A - %L", "%A", "%L" or "Unknown Album" from the album (else disc) artist and title,
// cleaned as a folder name; never empty, never "." or "..".
std::string album_dir_name(const disc_handle& handle);

// "NN. Performer-Title" and its fallbacks for track (from 0) of area; a non-empty given name
// replaces the title.
std::string track_file_name(const disc_handle& handle, int area, int track, std::string_view given_name);

// %A artist, %L album, %T title, %Y year, %N number as at least two digits (none below 1), %% '%'.
std::string expand_name_format(std::string_view format, int number, std::string_view year,
                               std::string_view artist, std::string_view album, std::string_view title);

// Forbidden characters become blanks, blank runs collapse, white space is trimmed; a result of
// "." or ".." becomes empty. The folder form keeps '/' and drops leading and trailing dots; a
// relative folder also drops the slashes its leading dots uncover, so it stays relative.
void clean_file_name(std::string& text);
void clean_dir_name(std::string& text);

// root/folder/name.extension; empty parts are left out, folder and name are cleaned.
std::string build_path(std::string_view root, std::string_view folder, std::string_view name,
                       std::string_view extension);

// Appends " (1)", " (2)", ... to name until no file name.extension (or folder root/name) exists.
void unique_file_name(std::string& name, std::string_view extension);
void unique_dir_name(std::string_view root, std::string& name);

// A file made empty for an output, known by its identity.
struct reserved_file {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
};
// Reserves name.extension for every extension (in the working folder when name has no folder),
// trying name, "name (1)", "name (2)", ... until every file of one name could be created (each
// with O_EXCL, so an existing file is never taken, or replaced later). Sets name to it. The
// files reserved; none, with errno set, when one cannot be created for another cause than that
// it exists.
std::vector<reserved_file> reserve_file_names(std::string& name, std::initializer_list<std::string_view> extensions);

// Creates every missing folder of path with mode (umask applies). Returns the result of
// creating the last folder: 0, or -1 (also when it already existed).
int make_dirs(const std::string& path, mode_t mode);
// Creates every missing folder above the last component of path. 0 when that parent is a
// folder afterwards, else -1.
int make_parent_dirs(const std::string& path, mode_t mode);

} // namespace sacd
