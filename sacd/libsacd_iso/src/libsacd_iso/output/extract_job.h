#pragma once

// One extraction job: a track (or a raw sector range) written to one output file.

#include "libsacd/disc_handle.h"
#include "output/frame_assembly.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct dst_decoder;

namespace sacd {

struct output_format;
class output_writer;

struct extract_job {
    int area = 0;
    int track = 0;
    std::uint32_t first_sector = 0;
    std::uint32_t sector_count = 0;
    std::uint32_t current_sector = 0;
    // The area's tracks, whose frames are parted by them (made when the job starts); none: the
    // job takes every frame.
    bool by_tracks = false;
    std::optional<track_ranges> ranges;

    std::string path;              // the file the job makes
    int folder_fd = -1;            // the folder of path, held from create_file() on
    std::string temp_name;         // where it is written until it is complete, in that folder
    std::FILE* file = nullptr;
    std::vector<char> file_buffer;
    std::uint64_t bytes_written = 0;
    std::atomic<bool> io_failed{false};   // set by the writers, also on the DST write thread
    // DST frames handed to the decoder, and those of them it could not decode (counted on its
    // write thread; read once the decoder has finished).
    std::uint64_t dst_frames = 0;
    std::atomic<std::uint64_t> dst_frames_failed{0};
    mutable std::mutex failed_mutex;
    std::vector<std::uint64_t> failed_frames;   // their numbers among the frames handed over, from 0
    // The frames of the job read from the disc, in order, and their account against the tracks'
    // declared frames (made once the job's sectors are read; the marks and the sheet use it).
    std::vector<frame_record> frames;
    std::vector<track_account> accounts;
    std::vector<frame_assembly::guessed_start> guesses;
    std::uint32_t unread_sectors = 0;                // that could not be read (the image ends early)
    std::uint32_t foreign_sectors = 0;               // sectors not of the area's frame format
    std::optional<std::uint32_t> first_foreign_sector;
    std::uint32_t foreign_packets = 0;               // audio packets of no frame
    // The edit master's sheet, written from the accounts once the audio is read and before its
    // file is in place; false fails the job.
    std::function<bool(const std::vector<track_account>&)> sheet;

    int channel_count = 2;
    bool dst_area = false;
    bool plain_dsd_output = false;
    bool decode_dst() const { return dst_area && plain_dsd_output; }

    const output_format* format = nullptr;
    std::unique_ptr<output_writer> writer;
    dst_decoder* decoder = nullptr;
    const disc_handle* handle = nullptr;

    extract_job();
    ~extract_job();
    extract_job(const extract_job&) = delete;
    extract_job& operator=(const extract_job&) = delete;

    // Creates the temporary file beside path with a 1 MiB buffer, in `folder` (the folder of path,
    // held by the run; -1: opened now). The temporary is made and renamed onto path only through
    // that folder, whatever is put at the folder's name meanwhile. False when it cannot.
    bool create_file(int folder);
    // Flushes, syncs and closes the file and renames it onto path. False on any failure
    // (the temporary is then deleted).
    bool commit_file();
    // Closes and deletes the temporary file.
    void discard_file();

    // Checked file operations; the first failure names the file and the system's error on
    // standard error, marks the job failed and returns false.
    bool write(const void* data, std::size_t length);
    bool seek(std::uint64_t offset);
    std::uint64_t tell();
    // Marks the job failed; the first failure is reported.
    void fail(const char* what, int error);
};

// Deletes the temporaries that extractions left in the folder `folder_fd` holds (AT_FDCWD: the
// working folder) when they were stopped before they could remove them: the temporaries named as
// platform::isTemporaryName says that no live writer holds. The count removed.
int sweep_stale_temporaries(int folder_fd);

} // namespace sacd
