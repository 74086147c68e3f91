/*
 * Saves the attributes of standard input once and switches it to unbuffered, unechoed single-byte
 * reads; terminal_restore writes the saved copy back. The atomic flag is the only link between the
 * two calls.
 */
#include "Converter/driver/Terminal.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>

namespace driver {

namespace {

struct termios g_saved{};
std::atomic<bool> g_changed{false};

} // namespace

void terminal_setup()
{
    if (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO))
        return;
    // The attributes found first are the ones to give back.
    if (!g_changed.load() && tcgetattr(STDIN_FILENO, &g_saved) != 0)
        return;
    struct termios tty = g_saved;
    tty.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    tty.c_oflag |= OPOST;
    tty.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
    tty.c_cflag &= ~(CSIZE | PARENB);
    tty.c_cflag |= CS8;
    // VMIN 1 with VTIME 0: each read waits for exactly one byte with no timeout.
    tty.c_cc[VMIN] = 1;
    tty.c_cc[VTIME] = 0;
    // The flag is set before tcsetattr, so a restore arriving meanwhile already finds saved
    // attributes to write back.
    g_changed.store(true);
    tcsetattr(STDIN_FILENO, TCSANOW, &tty);
}

void terminal_restore()
{
    if (g_changed.load())
        tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
}

} // namespace driver
