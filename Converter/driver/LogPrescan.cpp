/*
 * Handles the log options before the full command-line parse. prescan_log_options scans the raw
 * arguments for -loglevel or -v and for -report, applies the level with set_log_level, and opens
 * the report file. locate_option finds an option's index by walking the arguments with the option
 * table, so it can skip the values of options that take one. writes_to_standard_output uses the
 * same walk to find a non-option argument that names standard output.
 */
#include "Converter/driver/LogPrescan.h"

#include "Converter/driver/ReportFile.h"

extern "C" {
#include <libavutil/log.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace driver {

namespace {

const DriverOptionDef* row(const std::vector<DriverOptionDef>& table, const std::string& name)
{
    for (const DriverOptionDef& def : table) {
        if (def.name == name)
            return &def;
    }
    return nullptr;
}

// Whether the name is the file standard output writes to (/dev/stdout, /proc/self/fd/1, or the
// file it was sent to by name).
bool is_standard_output(const std::string& name)
{
    // A "file:" prefix is dropped. The name matches when it resolves to the same device and inode
    // as standard output.
    const std::string path = name.rfind("file:", 0) == 0 ? name.substr(5) : name;
    struct stat out {}, named {};
    return ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(path.c_str(), &named) == 0 && out.st_dev == named.st_dev
        && out.st_ino == named.st_ino;
}

} // namespace

size_t locate_option(const std::vector<std::string>& args, const std::vector<DriverOptionDef>& table,
                     const std::string& name)
{
    // Index 0, the program name, is skipped, so a result of 0 always means not found.
    for (size_t i = 1; i < args.size(); i++) {
        const std::string& a = args[i];
        if (a.empty() || a[0] != '-')
            continue;
        const std::string cur = a.substr(1);
        const DriverOptionDef* po = row(table, cur);
        // "-nofoo" is looked up as "foo" when no row matches the name itself.
        if (!po && cur.rfind("no", 0) == 0)
            po = row(table, cur.substr(2));
        if ((!po && cur == name) || (po && po->name == name))
            return i;
        // Unknown options, and options that take an argument, have their next word skipped as a
        // value.
        if (!po || (po->flags & TakesArgument))
            i++;
    }
    return 0;
}

bool writes_to_standard_output(const std::vector<std::string>& args, const std::vector<DriverOptionDef>& table)
{
    for (size_t i = 1; i < args.size(); i++) {
        const std::string& a = args[i];
        if (a.size() > 1 && a[0] == '-') {
            // When there is no ':', npos - 1 keeps the whole rest of the word. "-c:v" looks up
            // "c".
            const std::string cur = a.substr(1, a.find(':') - 1); // the name without a stream specifier
            const DriverOptionDef* po = row(table, cur);
            if (!po && cur.rfind("no", 0) == 0)
                po = row(table, cur.substr(2));
            if (!po || (po->flags & TakesArgument))
                i++;
            continue;
        }
        // Only words that are not options, or not option values, are compared. A lone "-" has size
        // 1 and reaches this check.
        if (a == "-" || a == "pipe:" || a == "pipe:1" || is_standard_output(a))
            return true;
    }
    return false;
}

int set_log_level(const std::string& text)
{
    static const struct {
        const char* name;
        int level;
    } levels[] = {{"quiet", AV_LOG_QUIET}, {"panic", AV_LOG_PANIC}, {"fatal", AV_LOG_FATAL},
                  {"error", AV_LOG_ERROR}, {"warning", AV_LOG_WARNING}, {"info", AV_LOG_INFO},
                  {"verbose", AV_LOG_VERBOSE}, {"debug", AV_LOG_DEBUG}, {"trace", AV_LOG_TRACE}};
    const int flags = av_log_get_flags();
    // "repeat" anywhere in the text stops repeated messages from being collapsed. Without it they
    // are collapsed.
    if (text.find("repeat") != std::string::npos)
        av_log_set_flags(flags & ~AV_LOG_SKIP_REPEATED);
    else
        av_log_set_flags(flags | AV_LOG_SKIP_REPEATED);
    std::string rest = text;
    // A leading "repeat" and one '+' are removed, so "repeat+info" sets info, and "repeat" alone
    // leaves the level unchanged.
    if (rest.rfind("repeat", 0) == 0) {
        rest.erase(0, 6);
        if (!rest.empty() && rest[0] == '+')
            rest.erase(0, 1);
    }
    if (rest.empty())
        return 0;
    for (const auto& l : levels) {
        if (rest == l.name) {
            av_log_set_level(l.level);
            return 0;
        }
    }
    char* tail = nullptr;
    // A number is accepted only when the whole remaining text parses as decimal. "32" sets level
    // 32, and "32x" is rejected.
    const long level = strtol(rest.c_str(), &tail, 10);
    if (!*tail) {
        av_log_set_level(static_cast<int>(level));
        return 0;
    }
    av_log(nullptr, AV_LOG_FATAL, "Invalid loglevel \"%s\". Possible levels are numbers or:\n", rest.c_str());
    for (const auto& l : levels)
        av_log(nullptr, AV_LOG_FATAL, "\"%s\"\n", l.name);
    return -1;
}

void prescan_log_options(const std::vector<std::string>& args, const std::vector<DriverOptionDef>& table,
                         const std::string& programName)
{
    for (const DriverOptionDef& def : table) {
        // Any per-file row marked for neither input nor output produces a panic-level message, and
        // the scan goes on.
        if ((def.flags & PerFile) && !(def.flags & (ForInput | ForOutput)))
            av_log(nullptr, AV_LOG_PANIC, "Assertion %s failed at %s:%d\n", "po->flags & (0x40000 | 0x80000)",
                   "halvoran_meta_encoder", __LINE__);
    }
    // -loglevel takes priority over -v, and either one applies only when a value follows it.
    size_t idx = locate_option(args, table, "loglevel");
    if (!idx)
        idx = locate_option(args, table, "v");
    if (idx && idx + 1 < args.size())
        set_log_level(args[idx + 1]);

    const size_t report = locate_option(args, table, "report");
    const char* env = getenv("FFREPORT");
    // A report is opened for -report or when FFREPORT is set. The variable's text is passed on to
    // report_open.
    if (report || env) {
        report_open(env, programName);
        report_command_line(args);
    }
}

} // namespace driver
