// isodsd: extracts the tracks of an SACD image on the command line.
//   isodsd <2|m> <P|s|t|e|r|p> <n|c> <image> [output folder] [tracks] [album name]
// An interrupt (Ctrl-C), a termination or a hang-up stops the extraction; the partly written file
// is removed. Exit status 0 when the information was printed or every file was written, else 1
// (2 for a usage error).

#include "libsacd/disc_info_text.h"
#include "sacd/isodsd_driver.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

void show_progress(std::uint32_t* current, std::uint32_t* item_mib_done, std::uint32_t* item_percent,
                   std::uint32_t* count, std::uint32_t* item_mib, std::uint32_t* total_percent, void*)
{
    std::printf("\rTrack %u/%u: %u/%u MiB (%u%%), total %u%%   ", *current, *count, *item_mib_done, *item_mib,
                *item_percent, *total_percent);
    std::fflush(stdout);
}

void usage()
{
    std::fputs("usage: isodsd <2|m> <P|s|t|e|r|p> <n|c> <image> [output folder] [tracks] [album name]\n"
               "  2/m  two-channel or multichannel area\n"
               "  P    print the disc information\n"
               "  s    one DSF file per track\n"
               "  t    one DSDIFF file per track, named by number\n"
               "  e    one edit-master DSDIFF file and a CUE sheet\n"
               "  r    a copy of the whole image\n"
               "  p    one DSDIFF file per track, named from the disc texts\n"
               "  n/c  keep DST frames / decode them (DSDIFF)\n"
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

    // The stop signals are taken by a thread of their own, which asks the driver to stop.
    constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};
    sigset_t signals;
    sigemptyset(&signals);
    for (int sig : stop_signals)
        sigaddset(&signals, sig);
    sigaddset(&signals, SIGUSR1);   // wakes the thread at the end
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread watcher([&signals] {
        for (;;) {
            int sig = 0;
            if (sigwait(&signals, &sig) != 0 || sig == SIGUSR1)
                return;
            isodsd_extract_cancel();
            std::fprintf(stderr, "\nStopping on signal %d.\n", sig);
        }
    });

    std::vector<char> info(sacd::DISC_INFO_TEXT_SIZE, '\0');
    const int result = isodsd_extract_main(argc, argv, info.data(), show_progress);

    pthread_kill(watcher.native_handle(), SIGUSR1);
    watcher.join();
    if (argv[2][0] == 'P') {
        std::fputs(info.data(), stdout);
        return info[0] != '\0' ? 0 : 1;
    }
    return result == 0 ? 0 : 1;
}
