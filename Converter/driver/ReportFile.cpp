/*
 * Sets a log callback that writes each library message to the standard error, escaped for a
 * terminal. While a report file is open, the callback also writes each message at or below the
 * report's level into that file. report_open parses key=value text, expands the file name and
 * opens the file; report_command_line and report_close write to it and close it. All report state
 * lives in one Report behind its mutex, because the sink runs on whatever thread logs.
 */
#include "Converter/driver/ReportFile.h"
#include "Converter/driver/LogSilence.h"
#include "platform/foundation/TerminalText.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <vector>

namespace driver {

namespace {

// Shared by the sink, which runs on any thread that logs.
struct Report {
    std::mutex mutex;
    FILE* file = nullptr;
    int level = AV_LOG_DEBUG;
    // Carried from line to line by av_log_format_line, so a message built from several calls gets
    // its context prefix only at the start of a line.
    int printPrefix = 1;
    std::set<std::string> written; // names this process has written: later runs append
};

Report& report()
{
    static Report* r = new Report; // never destroyed: the sink may run during exit
    return *r;
}

void forwardToLibrary(void* ptr, int level, const char* fmt, ...)
{
    va_list vl;
    va_start(vl, fmt);
    av_log_default_callback(ptr, level, fmt, vl);
    va_end(vl);
}

// The library's own writer to the standard error. A terminal gets the message with its control
// characters escaped (the library turns most of C0 into '?' itself, but lets DEL and the C1
// controls of a tag or a file name through).
void printLine(void* ptr, int level, const char* fmt, va_list vl)
{
    if (level > av_log_get_level() || !platform::writesToTerminal(stderr)) {
        av_log_default_callback(ptr, level, fmt, vl);
        return;
    }
    // Formatting is retried with a buffer one larger than the reported length until the whole line
    // fits; a 1500-character line grows the buffer from 1024 to 1501.
    std::vector<char> message(1024);
    for (;;) {
        va_list copy;
        va_copy(copy, vl);
        int noPrefix = 0;   // the library's writer adds the context's prefix
        const int length = av_log_format_line2(ptr, level, fmt, copy, message.data(), int(message.size()), &noPrefix);
        va_end(copy);
        if (length < 0)
            return;
        if (std::size_t(length) < message.size())
            break;
        message.resize(std::size_t(length) + 1);
    }
    // Passed as a "%s" argument so that the escaped text is not read as a format again.
    forwardToLibrary(ptr, level, "%s", platform::terminalText(message.data()).c_str());
}

void reportSink(void* ptr, int level, const char* fmt, va_list vl)
{
    if (log_silenced_on_this_thread())
        return;
    va_list copy;
    // Copied before printLine uses vl up, so the file line is formatted from the same arguments.
    va_copy(copy, vl);
    printLine(ptr, level, fmt, vl);
    Report& r = report();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.file && level <= r.level) {
        char line[1024];
        av_log_format_line(ptr, level, fmt, copy, line, sizeof line, &r.printPrefix);
        fputs(line, r.file);
        fflush(r.file);
    }
    va_end(copy);
}

std::string expandName(const std::string& tmpl, const std::string& program, const struct tm& tm)
{
    std::string name;
    for (size_t i = 0; i < tmpl.size(); i++) {
        if (tmpl[i] != '%') {
            name += tmpl[i];
            continue;
        }
        // A lone '%' at the end is dropped, and so is an unknown letter after '%' together with
        // its '%'.
        if (++i == tmpl.size())
            break;
        if (tmpl[i] == 'p') {
            name += program;
        } else if (tmpl[i] == 't') {
            char t[32];
            // %t becomes year, month and day, a dash, then hour, minute and second, all
            // zero-padded; tm_mon 0 prints as 01.
            snprintf(t, sizeof t, "%04d%02d%02d-%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec);
            name += t;
        } else if (tmpl[i] == '%') {
            name += '%';
        }
    }
    return name;
}

} // namespace

int report_open(const char* text, const std::string& programName)
{
    Report& r = report();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        // An open report is left as it is, and the text is not parsed again.
        if (r.file)
            return 0;
    }
    const time_t now = time(nullptr);
    struct tm tm{};
    localtime_r(&now, &tm);

    std::string tmpl = "%p-%t.log";
    int level = AV_LOG_DEBUG;
    int pairs = 0;
    const char* env = text ? text : "";
    while (*env) {
        char* key = nullptr;
        char* value = nullptr;
        // Pairs are key=value separated by ':'. env is left on the separator, which is skipped
        // below.
        const int ret = av_opt_get_key_value(&env, "=", ":", 0, &key, &value);
        if (ret < 0) {
            // A failure on the first pair is dropped silently and a later one is logged. Either
            // way parsing stops, and the pairs read so far stand.
            if (pairs) {
                char err[128];
                av_strerror(ret, err, sizeof err);
                av_log(nullptr, AV_LOG_ERROR, "Failed to parse FFREPORT environment variable: %s\n", err);
            }
            break;
        }
        if (*env)
            env++;
        pairs++;
        if (!strcmp(key, "file")) {
            tmpl = value;
        } else if (!strcmp(key, "level")) {
            char* tail = nullptr;
            level = static_cast<int>(strtol(value, &tail, 10));
            // The level must be a whole integer: 32 works, and 32x fails the open.
            if (*tail) {
                av_log(nullptr, AV_LOG_FATAL, "Invalid report file level\n");
                av_free(key);
                av_free(value);
                return AVERROR(EINVAL);
            }
        } else {
            av_log(nullptr, AV_LOG_ERROR, "Unknown key '%s' in FFREPORT\n", key);
        }
        av_free(key);
        av_free(value);
    }

    const std::string name = expandName(tmpl, programName, tm);
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        // A file this process wrote before is continued, not emptied.
        const bool again = r.written.count(name) != 0;
        r.file = fopen(name.c_str(), again ? "a" : "w");
        if (r.file) {
            // A name is recorded only after a successful open, so a name that failed to open is
            // emptied when it is opened later.
            r.written.insert(name);
            r.level = level;
            r.printPrefix = 1;
        }
    }
    if (!report_is_open()) {
        const int err = errno;
        av_log(nullptr, AV_LOG_ERROR, "Failed to open report \"%s\": %s\n", name.c_str(), strerror(err));
        return AVERROR(err);
    }
    // Installed before the greeting so that the greeting reaches the file.
    install_log_sink();
    av_log(nullptr, AV_LOG_INFO, "%s started on %04d-%02d-%02d at %02d:%02d:%02d\nReport written to \"%s\"\n",
           programName.c_str(), tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
           name.c_str());
    return 0;
}

void install_log_sink()
{
    static std::once_flag installed;
    std::call_once(installed, [] { av_log_set_callback(reportSink); });
}

bool report_is_open()
{
    Report& r = report();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.file != nullptr;
}

std::string report_quoted(const std::string& element)
{
    static const char safe[] = "+,-./0123456789:@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
    // A word made only of these characters is written bare. Anything else is double-quoted: a b
    // becomes "a b", and a tab inside becomes \x09.
    if (element.find_first_not_of(safe) == std::string::npos)
        return element;
    std::string out = "\"";
    for (unsigned char c : element) {
        // These four keep a shell meaning inside double quotes, so each gets a backslash.
        if (c == '"' || c == '$' || c == '\\' || c == '`') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c <= 0x7e) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out + "\"";
}

void report_command_line(const std::vector<std::string>& args)
{
    Report& r = report();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.file)
        return;
    std::string text = "Command line:\n";
    // Each argument is quoted on its own and joined by single spaces, on one line after the
    // heading.
    for (size_t i = 0; i < args.size(); i++)
        text += (i ? " " : "") + report_quoted(args[i]);
    text += "\n";
    fputs(text.c_str(), r.file);
    fflush(r.file);
}

void report_close()
{
    Report& r = report();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.file) {
        fclose(r.file);
        r.file = nullptr;
    }
}

} // namespace driver
