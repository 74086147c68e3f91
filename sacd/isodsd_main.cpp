// isodsd: extracts the tracks of an SACD image on the command line.
//   isodsd <2|m> <P|s|t|e|r|p> <n|c> <image> [output folder] [tracks] [album name]
// An interrupt (Ctrl-C), a termination or a hang-up stops the extraction; the partly written file
// is removed. So does a standard output that can no longer be written (a pipe closed early).
// Exit status 0 when the information was printed or every file was written, else 1 (2 for a
// usage error).

#include "libsacd/disc_info_text.h"
#include "platform/foundation/StopSignals.h"
#include "sacd/isodsd_driver.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

std::atomic<bool> stdout_failed{false};

// Says once that standard output failed; false then.
bool stdout_written()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    if (!stdout_failed.exchange(true))
        std::fprintf(stderr, "\nCannot write the standard output: %s\n", std::strerror(errno));
    return false;
}

void show_progress(std::uint32_t* current, std::uint32_t* item_mib_done, std::uint32_t* item_percent,
                   std::uint32_t* count, std::uint32_t* item_mib, std::uint32_t* total_percent, void*)
{
    std::printf("\rTrack %u/%u: %u/%u MiB (%u%%), total %u%%   ", *current, *count, *item_mib_done, *item_mib,
                *item_percent, *total_percent);
    if (!stdout_written())
        isodsd_extract_cancel();
}

void usage()
{
    std::fputs("usage: isodsd <2|m> <P|s|t|e|r|p> <n|c> <image> [output folder] [tracks] [album name]\n"
               "  2/m  two-channel or multichannel area\n"
               "  P    print the disc information\n"
               "  s    one DSF file per track\n"
               "  t    one DSDIFF file per track, named by number\n"
               "  e    one edit-master DSDIFF file and a CUE sheet, in the working folder\n"
               "  r    a copy of the whole image, in the working folder\n"
               "  p    one DSDIFF file per track, named from the disc texts\n"
               "  n/c  keep DST frames / decode them (DSDIFF)\n"
               "  output folder: where s, t and p write (none: a new folder named after the album);\n"
               "                 e and r write to the working folder\n"
               "  tracks: numbers separated by blanks or commas, from 1; none: every track\n",
               stderr);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 5) {
        usage();
        return 2;
    }

    std::vector<char> info(sacd::DISC_INFO_TEXT_SIZE, '\0');
    int result = 0;
    {
        // A stop signal asks the driver to stop, which removes what it was writing.
        const platform::StopSignals stop_signals(isodsd_extract_cancel);
        result = isodsd_extract_main(argc, argv, info.data(), show_progress);
    }
    if (argv[2][0] == 'P') {
        std::fputs(info.data(), stdout);
        return info[0] != '\0' && stdout_written() ? 0 : 1;
    }
    return result == 0 && stdout_written() ? 0 : 1;
}
