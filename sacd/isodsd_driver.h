#pragma once

// The SACD extraction driver: the isodsd command line made callable in process. Argument
// vector (argv[0] ignored): area ('m' multichannel, else two-channel), mode ('P' disc
// information, 's' DSF per track, 't' DSDIFF per track named by number, 'e' edit-master DSDIFF
// and CUE sheet, 'r' a raw copy of the whole image, else DSDIFF per track named from the disc
// texts), DST option ('c' decodes DST for DSDIFF), image path, [output folder], [track list],
// [album name]. The edit master, its CUE sheet and the image copy go to the working folder.
//
// Each run keeps its state in a context of its own. An instance runs one extraction at a time
// (a second one waits); disc-information queries run beside it on their own context. Before
// its jobs start, an extraction removes the temporaries that stopped runs left in its folder.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace sacd {

// Six values: current track (job number from 1), item MiB done, item percent, track count
// (job count), item MiB, total percent. Valid only during the call; runs on the processing
// thread of the run. userdata is what the caller gave the run.
using isodsd_progress_callback = void (*)(std::uint32_t* current_track, std::uint32_t* item_mib_done,
                                          std::uint32_t* item_percent, std::uint32_t* track_count,
                                          std::uint32_t* item_mib, std::uint32_t* total_percent, void* userdata);

// A line about the run's files for the caller to show (a file written from a damaged disc:
// "N of M frames of FILE were lost: track 2: 00:01:05.20 to 00:01:09.00 missing", "N of M DST
// frames of FILE could not be decoded"); it is on standard error too. Runs on the processing
// thread of the run.
using isodsd_message_callback = void (*)(const char* message, void* userdata);

class isodsd_driver {
public:
    // closing_line: write "We are done.." to standard output after an extraction.
    explicit isodsd_driver(bool closing_line);
    ~isodsd_driver();
    isodsd_driver(const isodsd_driver&) = delete;
    isodsd_driver& operator=(const isodsd_driver&) = delete;

    // 0; -1 when the image cannot be read (or, for the raw copy, is cut inside a sector: nothing
    // is copied), an extraction did not write every file (a failure, which standard error names,
    // or a stop), selected tracks are not on the area (the others are written), the area's table
    // of contents contradicts itself or the CUE sheet cannot be written (nothing is), a file
    // lacks frames its tracks declare or a DST frame could not be decoded (the file is kept with
    // what could be read, silence in an undecodable frame's place). The edit master's sheet is
    // made from a reading of the area's frames before its audio, so it places each track where
    // its frames are in the audio. info (mode 'P') must hold DISC_INFO_TEXT_SIZE (66112) bytes.
    int run(int argc, char* argv[], char* info, isodsd_progress_callback progress, void* userdata,
            isodsd_message_callback message = nullptr);
    // Stops every run of this instance that writes files.
    void cancel();
    // Stops the runs started with this userdata, also one still waiting for its turn. With no
    // such run yet, the next run started with it stops at once, unless forget_cancel comes first.
    void cancel(void* userdata);
    // Drops a cancel of this userdata that no run has taken yet.
    void forget_cancel(void* userdata);

    struct run_context;

private:
    void request_stop(run_context& run);

    bool closing_line_;
    std::mutex extraction_mutex_;   // one extraction at a time
    std::mutex runs_mutex_;         // guards runs_ and each run's queue pointer
    std::vector<run_context*> runs_;
    std::vector<void*> pending_cancels_;   // guarded by runs_mutex_
};

isodsd_driver& isodsd_extract_instance();
isodsd_driver& isodsd_mount_instance();

} // namespace sacd

// The two instances: the first serves ISOExtractor and the command-line program, the second
// ISOMounter.
int isodsd_extract_main(int argc, char* argv[], char* info, sacd::isodsd_progress_callback progress,
                        void* userdata = nullptr);
int isodsd_mount_main(int argc, char* argv[], char* info, sacd::isodsd_progress_callback progress,
                      void* userdata = nullptr);
void isodsd_extract_cancel();
void isodsd_mount_cancel();
