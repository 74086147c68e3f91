/*
 * Turns SIGINT, SIGTERM and SIGHUP into a byte on a pipe whose read end is returned, so a quit
 * request can be seen outside the handler.
 */
#include "app/QuitSignals.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int quitPipe[2] = {-1, -1};

void onQuitSignal(int)
{
    const char byte = 1;
    // With the pipe non-blocking, a full pipe loses the byte instead of blocking the handler.
    [[maybe_unused]] const auto written = ::write(quitPipe[1], &byte, 1);
}

} // namespace

int catchQuitSignals()
{
    ::signal(SIGXFSZ, SIG_IGN);
    // On failure -1 is returned and no quit signal is caught.
    if (::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    return quitPipe[0];
}
