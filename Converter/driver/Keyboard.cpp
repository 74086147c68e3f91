/*
 * Handles the interactive keys read from standard input while the converter runs. keyboard_check
 * is called every loop turn with the current time, and it polls one key only when at least
 * kKeyInterval has passed since the last poll. A key can change the log level, the packet dump and
 * hex flags, the QP histogram and the codec debug flags, or send commands to filter graphs.
 * key_poll reads one byte without waiting. readLine builds on it to read the text that the "c",
 * "C" and "d" keys expect.
 */
#include "Converter/driver/Keyboard.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/log.h>
}

#include <sys/select.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace driver {

namespace {

// In the same units as the time passed to keyboard_check. 100000 gives the 0.1 s interval.
constexpr int64_t kKeyInterval = 100000;

const char kKeyHelp[] = "key    function\n"
                        "?      show this help\n"
                        "+      increase verbosity\n"
                        "-      decrease verbosity\n"
                        "c      Send command to first matching filter supporting it\n"
                        "C      Send/Que command to all matching filters\n"
                        "D      cycle through available debug modes\n"
                        "h      dump packets/hex press to cycle through the 3 states\n"
                        "q      quit\n"
                        "s      Show QP histogram\n";

// Reads keys up to a newline or carriage return, at most maxLength characters. At the end of
// the input (or on a read error) the line ends with no field.
std::string readLine(size_t maxLength)
{
    // key_poll returns -1 whenever nothing is waiting, so the loop keeps polling until a line end,
    // the end of input or the length limit.
    std::string line;
    for (;;) {
        const int k = key_poll();
        if (k == '\n' || k == '\r')
            return line;
        // At the end of the input, the characters typed so far are dropped and an empty line is
        // returned.
        if (k == 0)
            return {};
        if (k < 0)
            continue;
        // At the limit, the line is returned as it is, and any further characters stay in standard
        // input.
        if (line.size() == maxLength)
            return line;
        line.push_back(static_cast<char>(k));
    }
}

void filterCommand(DriverRunState& state, int key)
{
    fprintf(stderr, "\nEnter command: <target>|all <time>|-1 <command>[ <argument>]\n");
    const std::string line = readLine(4095);
    char target[64] = "", command[256] = "", arg[256] = "";
    double time = 0;
    // The fields are the target (up to 63 characters), the time, the command (up to 255
    // characters), and the rest of the line as the argument. A line that fails at once yields -1,
    // which is printed as 0.
    const int n = sscanf(line.c_str(), "%63[^ ] %lf %255[^ ] %255[^\n]", target, &time, command, arg);
    if (n < 3) {
        fprintf(stderr, "Parse error, at least 3 arguments were expected, only %d given in string '%s'\n",
                n < 0 ? 0 : n, line.c_str());
        return;
    }
    state.log(AV_LOG_DEBUG, "Processing command target:%s time:%f command:%s arg:%s", target, time, command, arg);
    for (auto& fg : state.filtergraphs) {
        // Graphs that are not built or not configured are skipped.
        if (!fg->graph || !fg->configured)
            continue;
        // A negative time sends the command now. "c" sets AVFILTER_CMD_FLAG_ONE so that only the
        // first matching filter runs it, and "C" sends it to all matching filters. A time of zero
        // or more queues the command instead, which "c" refuses for each graph.
        if (time < 0) {
            char reply[4096] = "";
            const int ret = avfilter_graph_send_command(fg->graph, target, command, arg, reply, sizeof reply,
                                                        key == 'c' ? AVFILTER_CMD_FLAG_ONE : 0);
            fprintf(stderr, "Command reply for stream %d: ret:%d res:\n%s", fg->index, ret, reply);
        } else if (key == 'c') {
            fprintf(stderr, "Queing commands only on filters supporting the specific command is unsupported\n");
        } else {
            const int ret = avfilter_graph_queue_command(fg->graph, target, command, arg, 0, time);
            if (ret < 0) {
                char err[128];
                av_strerror(ret, err, sizeof err);
                fprintf(stderr, "Queing command failed with error %s\n", err);
            }
        }
    }
}

void debugCommand(DriverRunState& state, int key)
{
    int debug = 0;
    if (key == 'D') {
        // "D" shifts the first input decoder's debug value left by one. A value of 0, or no input
        // streams, restarts at 1.
        debug = state.input_streams.empty() ? 0 : state.input_streams[0]->decoder_context->debug << 1;
        if (!debug)
            debug = 1;
        // Bits 0x40, 0x2000 and 0x4000 are skipped. For example, 0x20 becomes 0x40 and then 0x80,
        // and 0x1000 becomes 0x2000, then 0x4000, then 0x8000.
        while (debug & (0x40 | 0x2000 | 0x4000))
            debug <<= 1;
    } else {
        const std::string line = readLine(31);
        if (sscanf(line.c_str(), "%d", &debug) != 1) {
            fprintf(stderr, "error parsing debug value\n");
            debug = 0;
        }
    }
    // The value goes to every decoder and to every encoder context that exists. A nonzero value
    // also raises logging to debug.
    for (auto& ist : state.input_streams)
        ist->decoder_context->debug = debug;
    for (auto& ost : state.output_streams) {
        if (ost->encoder_context)
            ost->encoder_context->debug = debug;
    }
    if (debug)
        av_log_set_level(AV_LOG_DEBUG);
    fprintf(stderr, "debug=%d\n", debug);
}

} // namespace

int key_poll()
{
    // A select with a zero timeout only checks whether a byte is ready, so the loop never blocks.
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(STDIN_FILENO, &readable);
    struct timeval none{};
    if (select(STDIN_FILENO + 1, &readable, nullptr, nullptr, &none) <= 0)
        return -1;
    unsigned char byte = 0;
    const ssize_t n = read(STDIN_FILENO, &byte, 1);
    // read gives 0 at the end of the input and -1 on error, and both are passed through.
    return n == 1 ? byte : static_cast<int>(n);
}

bool keyboard_check(DriverRunState& state, int64_t now, int64_t& lastKeyTime)
{
    // A pending signal ends the loop even when keys are not being polled.
    if (state.signal_count.load() != 0)
        return true;
    if (state.silent_log || now - lastKeyTime < kKeyInterval)
        return false;
    const int key = key_poll();
    // The time is updated only when a key was actually polled, so the interval counts from the
    // last real poll.
    lastKeyTime = now;
    switch (key) {
    case 'q':
        return true;
    case '+':
        av_log_set_level(av_log_get_level() + 10);
        break;
    case '-':
        av_log_set_level(av_log_get_level() - 10);
        break;
    case 'h':
        // Repeated "h" presses cycle from no dump, to dump, to dump with hex, and back to none.
        if (state.opts.dump && state.opts.hex) {
            state.opts.dump = state.opts.hex = 0;
        } else if (state.opts.dump) {
            state.opts.hex = 1;
        } else {
            state.opts.dump = 1;
        }
        av_log_set_level(AV_LOG_DEBUG);
        break;
    case 's':
        state.opts.qphist ^= 1;
        break;
    case 'c':
    case 'C':
        filterCommand(state, key);
        break;
    case 'd':
    case 'D':
        debugCommand(state, key);
        break;
    case '?':
        fputs(kKeyHelp, stderr);
        break;
    default:
        break;
    }
    return false;
}

} // namespace driver
