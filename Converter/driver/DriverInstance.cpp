/*
 * Runs one conversion per call on a long-lived DriverInstance taken from a per-slot, splitter or
 * metadata singleton. enter admits one run at a time and switches the thread to the C locale. run
 * then sets up logging, silencing, signals and the keyboard, lets parseAndOpen split the arguments
 * and open files and graphs through the stage functions, runs the transcode stage and tidies up.
 * Run state lives in state_, which beginRun and endRun bracket.
 */
#include "Converter/driver/DriverInstance.h"

#include "platform/foundation/Log.h"

#include "Converter/driver/Benchmark.h"
#include "Converter/driver/DriverStages.h"
#include "Converter/driver/ErrorText.h"
#include "Converter/driver/Keyboard.h"
#include "Converter/driver/LogPrescan.h"
#include "Converter/driver/LogSilence.h"
#include "Converter/driver/OptionTable.h"
#include "Converter/driver/ReportFile.h"
#include "Converter/driver/Terminal.h"

#include "platform/foundation/StopSignals.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstdarg>
#include <clocale>
#include <cstdio>
#include <locale.h>
#include <memory>
#include <optional>
#include <mutex>

namespace driver {

namespace {

constexpr const char* kProgramName = "hvplay";

// Numbers are read and written in the C locale on the run's thread whatever the process's
// language; uselocale changes only this thread.
class ScopedCLocale {
public:
    ScopedCLocale()
    {
        // The C locale object is created once for the process and kept. If newlocale fails, the
        // thread keeps its own locale and the destructor has nothing to restore.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        previous_ = c ? uselocale(c) : static_cast<locale_t>(nullptr);
    }
    ~ScopedCLocale()
    {
        if (previous_)
            uselocale(previous_);
    }
    // Copying is deleted so that the previous locale is reinstated exactly once.
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t previous_;
};

} // namespace

DriverInstance::DriverInstance(std::string name, std::string debugTsName, Variant variant)
    : name_(std::move(name))
    , variant_(variant)
    , table_(makeOptionTable(debugTsName))
{
    // The stage functions are stored as members, and the run path calls them only through stages_.
    state_.metadata_variant = variant == Variant::Metadata;
    stages_.openInput = open_input_file;
    stages_.openOutput = open_output_file;
    stages_.initComplexGraph = init_complex_filtergraph;
    stages_.configureGraph = configure_filtergraph;
    stages_.transcode = run_transcode;
}

DriverInstance& DriverInstance::workSlot(int n)
{
    // The slots are built lazily on the first call, under the language's thread-safe static
    // initialization. Slot 2, for example, is named "av_2" and has the debug option
    // "av_2_debug_ts".
    static std::array<std::unique_ptr<DriverInstance>, kWorkSlots> instances = [] {
        std::array<std::unique_ptr<DriverInstance>, kWorkSlots> all;
        for (int i = 0; i < kWorkSlots; i++) {
            const std::string prefix = "av_" + std::to_string(i);
            all[i] = std::make_unique<DriverInstance>(prefix, prefix + "_debug_ts");
        }
        return all;
    }();
    // at() throws std::out_of_range for any n outside 0..kWorkSlots-1; a negative n converts to a
    // huge size_t and is rejected the same way.
    return *instances.at(static_cast<size_t>(n));
}

DriverInstance& DriverInstance::splitter()
{
    static DriverInstance instance("av_split", "av_split_debug_ts");
    return instance;
}

DriverInstance& DriverInstance::metadataInstance()
{
    static DriverInstance instance("meta", "meta_debug_ts", Variant::Metadata);
    return instance;
}

int DriverInstance::main(int32_t encodeIndex, int argc, char** argv, DriverProgressFn progress)
{
    // A missing argv or an empty one is refused before any run state is touched.
    if (argc < 1 || !argv)
        return -1;
    std::vector<std::string> args;
    args.reserve(static_cast<size_t>(argc));
    // A null entry becomes an empty string, so argument positions stay aligned.
    for (int i = 0; i < argc; i++)
        args.emplace_back(argv[i] ? argv[i] : "");
    return main(encodeIndex, args, progress);
}

int DriverInstance::main(int32_t encodeIndex, const std::vector<std::string>& args, DriverProgressFn progress)
{
    if (args.empty())
        return -1;
    return enter(encodeIndex, args, progress, nullptr);
}

int DriverInstance::metaMain(int argc, char** argv, DriverMetaProgressFn progress)
{
    std::vector<std::string> args;
    // Unlike main, an empty or null argv is accepted here; run then prints the usage text and
    // returns -1.
    for (int i = 0; argv && i < argc; i++)
        args.emplace_back(argv[i] ? argv[i] : "");
    return metaMain(args, progress);
}

int DriverInstance::metaMain(const std::vector<std::string>& args, DriverMetaProgressFn progress)
{
    // Metadata runs always use index 0 and only the metadata progress callback.
    return enter(0, args, nullptr, progress);
}

int DriverInstance::enter(int32_t encodeIndex, const std::vector<std::string>& args, DriverProgressFn progress,
                          DriverMetaProgressFn metaProgress)
{
    bool idle = false;
    // The compare-exchange flips running_ from false to true atomically, so a concurrent second
    // call sees true and gets -1.
    if (!running_.compare_exchange_strong(idle, true)) {
        // The running conversion owns the run state; report without touching it.
        av_log(nullptr, AV_LOG_ERROR, "Driver instance %s is already running a conversion.\n", name_.c_str());
        return -1;
    }
    ScopedCLocale cLocale;
    const int ret = run(encodeIndex, args, progress, metaProgress);
    running_.store(false);
    return ret;
}

void DriverInstance::stopOnSignal(int sig)
{
    state_.stop_flag.store(sig);
    terminal_restore();
    // fetch_add returns the earlier count, so the fourth signal gives 3 + 1 = 4 > 3 and ends the
    // process with code 123. The message length leaves out the terminating NUL.
    if (state_.signal_count.fetch_add(1) + 1 > 3) {
        static const char message[] = "Received > 3 system signals, hard exiting\n";
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
        _exit(123);
    }
}

void DriverInstance::echo(const std::vector<std::string>& args) const
{
    // The listing is a 67-star line, the argument count, one line per argument and the star line
    // again.
    static const std::string stars(67, '*');
    std::string text = stars + "\n";
    text += "argc=" + std::to_string(args.size()) + "\n";
    // An argument holds tag texts and names from files: escaped as the log escapes them, so that
    // none sends a terminal sequences or breaks the listing's lines.
    for (size_t i = 0; i < args.size(); i++)
        text += "arg[" + std::to_string(i) + "]=" + platform::logLineText(args[i]) + "\n";
    text += stars + "\n";
    // Standard output as the output file carries nothing but the output.
    FILE* to = writes_to_standard_output(args, table_) ? stderr : stdout;
    fwrite(text.data(), 1, text.size(), to);
    fflush(to);
}

int DriverInstance::run(int32_t encodeIndex, std::vector<std::string> args, DriverProgressFn progress,
                        DriverMetaProgressFn metaProgress)
{
    const bool meta = variant_ == Variant::Metadata;
    state_.beginRun(encodeIndex, progress);
    state_.meta_progress = metaProgress;
    echo(args);
    // Process-wide settings: made once, so concurrent runs never race on them.
    static std::once_flag logSetUp;
    // The log flags and the sink are set on the first run of any instance.
    std::call_once(logSetUp, [] {
        av_log_set_flags(AV_LOG_SKIP_REPEATED);
        install_log_sink();
    });
    if (state_.access.unbuffered_stderr)
        setvbuf(stderr, nullptr, _IONBF, 0);
    if (meta)
        prescan_log_options(args, table_, kProgramName);
    std::optional<ThreadLogSilence> silence;
    // -d is recognised only directly after the program name and is erased before parsing.
    // {"hvplay","-d","-i","a"} becomes {"hvplay","-i","a"}.
    if (args.size() >= 2 && args[1] == "-d") {
        // Silences the run. Inside the application only this thread's messages are dropped, so
        // other instances and the application keep their log; the standalone programs silence
        // the whole library.
        state_.silent_log = true;
        if (state_.access.silence_library)
            av_log_set_callback([](void*, int, const char*, va_list) {});
        else
            silence.emplace();
        args.erase(args.begin());
    }
    if (meta) {
        static std::once_flag devices;
        std::call_once(devices, [] { avdevice_register_all(); });
    }
    // Paired with avformat_network_deinit near the end, which every path reaches.
    avformat_network_init();
    // Inside the application neither standard input nor the signal dispositions of the process
    // are touched.
    // A stop signal sets the stop flag, then interrupts the blocking call this thread is in, so
    // that a stalled input gives way as the interrupt check says.
    std::optional<platform::StopSignals> signals;
    std::optional<platform::StopInterruptsThread> interruptible;
    const bool keyboard = meta && state_.access.keyboard && !state_.silent_log;
    if (state_.access.signals) {
        // The handler stays installed only while the optional lives, which is until run returns.
        signals.emplace([this](int sig) { stopOnSignal(sig); });
        interruptible.emplace();
    }
    if (keyboard) {
        terminal_setup();
        // The lambda captures this; key_check is cleared at the end of the run so that no check
        // outlives it.
        state_.key_check = [this](int64_t now) { return keyboard_check(state_, now, lastKeyTime_); };
    } else {
        state_.key_check = nullptr;
    }

    int ret = 0;
    // An empty list, which only metaMain can pass, skips parsing; the zero counts then lead to the
    // usage text.
    if (args.empty())
        inputGroups_ = outputGroups_ = 0;
    else
        ret = parseAndOpen(args);
    // The counts come from the split even when opening fails, but ret is negative then, so neither
    // message is shown.
    if (ret >= 0 && outputGroups_ == 0 && inputGroups_ == 0) {
        state_.log(AV_LOG_INFO, "Hyper fast Audio and Video encoder\n");
        state_.log(AV_LOG_INFO, "usage: %s [options] [[infile options] -i infile]... {[outfile options] outfile}...\n",
                   kProgramName);
        state_.log(AV_LOG_INFO, "\n");
        state_.log(AV_LOG_WARNING, "Use -h to get full help or, even better, run 'man %s'\n", kProgramName);
        ret = -1;
    } else if (ret >= 0 && outputGroups_ == 0) {
        state_.log(AV_LOG_FATAL, "At least one output file must be specified\n");
        ret = -1;
    }

    int result = -1;
    if (ret >= 0) {
        const int64_t before = user_cpu_microseconds();
        // The benchmark mark and the CPU measurement share one starting point.
        state_.benchmark_mark = before;
        const bool failed = stages_.transcode(state_) < 0;
        const int64_t spent = user_cpu_microseconds() - before;
        state_.outcome.started = !failed;
        // A failed metadata run does not print its CPU time.
        if (!(failed && meta) && state_.opts.benchmark)
            state_.log(AV_LOG_INFO, "bench: utime=%0.3fs\n", spent / 1000000.0);
        state_.log(AV_LOG_DEBUG, "%llu frames successfully decoded, %llu decoding errors\n",
                   static_cast<unsigned long long>(state_.decoded_frames),
                   static_cast<unsigned long long>(state_.decode_errors));
        if (state_.opts.benchmark) {
            struct rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            state_.log(AV_LOG_INFO, "bench: maxrss=%ikB\n", static_cast<int>(usage.ru_maxrss));
        }
        // The result comes from the recorded outcome, not from the transcode stage's return value.
        result = state_.outcome.result();
    }

    // Outputs are finished on every path, including a failed parse, and a failure while finishing
    // turns the result into -1.
    if (!state_.finishOutputs(result == 0))
        result = -1;
    state_.endRun();
    avformat_network_deinit();
    if (meta)
        terminal_restore(); // the report, once open, stays open for the process
    state_.key_check = nullptr;
    return result;
}

int DriverInstance::openGroups(OptionParser& parser, std::vector<DriverOptionGroup>& groups, const char* kind,
                               const Stages::OpenFile& open)
{
    // Each group gets a fresh options context, and its options are applied before its file is
    // opened. The first failure stops the walk, so later groups are never opened.
    for (DriverOptionGroup& group : groups) {
        DriverOptionsContext o;
        o.group = &group;
        int ret = parser.applyGroup(&o, group);
        if (ret < 0) {
            state_.log(AV_LOG_ERROR, "Error parsing options for %s file %s.\n", kind, group.file_name.c_str());
            return ret;
        }
        state_.log(AV_LOG_DEBUG, "Opening an %s file: %s.\n", kind, group.file_name.c_str());
        ret = open(parser, o, group.file_name);
        if (ret < 0) {
            state_.log(AV_LOG_ERROR, "Error opening %s file %s.\n", kind, group.file_name.c_str());
            return ret;
        }
        state_.log(AV_LOG_DEBUG, "Successfully opened the file.\n");
    }
    return 0;
}

// The steps run in order (split, global options, inputs, complex graph setup, outputs, then
// configuration of graphs still lacking a built graph), each only if the previous one succeeded.
// failure holds the message of the step that failed.
int DriverInstance::parseAndOpen(const std::vector<std::string>& args, ParsedGroups* keep)
{
    OptionParser parser(state_, table_);
    ParsedGroups groups;
    inputGroups_ = outputGroups_ = 0;

    int ret = parser.split(args, groups);
    const char* failure = nullptr;
    if (ret < 0) {
        failure = "Error splitting the argument list: ";
    } else {
        inputGroups_ = groups.inputs.size();
        outputGroups_ = groups.outputs.size();
        if ((ret = parser.applyGroup(nullptr, groups.global)) < 0) {
            failure = "Error parsing global options: ";
        } else if ((ret = openGroups(parser, groups.inputs, "input", stages_.openInput)) < 0) {
            failure = "Error opening input files: ";
        }
    }
    if (!failure) {
        for (auto& graph : state_.filtergraphs) {
            if (graph->isComplex() && (ret = stages_.initComplexGraph(state_, *graph)) < 0) {
                failure = "Error initializing complex filters.\n";
                break;
            }
        }
    }
    if (!failure && (ret = openGroups(parser, groups.outputs, "output", stages_.openOutput)) < 0)
        failure = "Error opening output files: ";
    if (!failure) {
        for (auto& graph : state_.filtergraphs) {
            if (!graph->graph && (ret = stages_.configureGraph(state_, *graph)) < 0) {
                failure = "Error configuring complex filters.\n";
                break;
            }
        }
    }

    // keep receives the groups even when a step failed.
    if (keep)
        *keep = std::move(groups);
    // The per-run option dictionaries are emptied on both paths, so nothing from this call reaches
    // the next one.
    state_.codec_opts.clear();
    state_.format_opts.clear();
    state_.sws_dict.clear();
    state_.swr_opts.clear();

    if (failure) {
        state_.log(AV_LOG_FATAL, "%s", failure);
        // The step's message is logged first, followed by the library's text for ret on its own
        // line.
        state_.log(AV_LOG_FATAL, "%s\n", error_text(ret).c_str());
        return ret;
    }
    return 0;
}

} // namespace driver
