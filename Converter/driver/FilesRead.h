#pragma once

#include <sys/types.h>

#include <string>

struct AVFormatContext;

namespace driver {

struct DriverRunState;

// A local file as the run met it: its identity (when it exists) and its path made absolute, so a
// file not made yet is known by its name.
struct LocalFile {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string path; // absolute, "." and ".." folded, links kept
    std::string url;  // as named
};

// The file a url of the file protocol names; empty for any other protocol.
std::string local_path(const char* url);

// Makes every file the input's context opens for reading known to the run (through its open
// callback: nested files such as image sequences or references), and refuses to open one that is
// an output of the run. A concat list's entries are known as soon as the list is open.
void watch_input_opens(DriverRunState& state, AVFormatContext* ic);
void note_concat_entries(DriverRunState& state, AVFormatContext* ic);

// What the run reads that is the same file as the output `filename` (by identity through any
// link, or by its path when it does not exist yet); empty when nothing is.
std::string input_at(DriverRunState& state, const std::string& filename);

// Makes an opened output known, so that no input opens it later.
void note_output_file(DriverRunState& state, const std::string& filename);

} // namespace driver
