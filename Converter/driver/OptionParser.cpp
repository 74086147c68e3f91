/*
 * Parses the command line in two phases. split walks the arguments once, putting each table option
 * into the global group or the group being filled, and closes a group at each output file name or
 * -i. Names the table does not know are offered to the codec, format, swscale and swresample
 * classes; they land in run-wide dictionaries that finishGroup moves into the closed group.
 * applyGroup later checks each stored entry against the group's input or output kind and passes it
 * to writeOption. writeOption either writes a typed value through the row's place accessor or
 * calls the row's handler.
 */
#include "Converter/driver/OptionParser.h"

#include "Converter/driver/ErrorText.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/eval.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace driver {

// Gives the text used in log and error messages; an out-of-range kind gives an empty string.
const char* groupKindName(GroupKind kind)
{
    switch (kind) {
    case GroupKind::Global: return "global";
    case GroupKind::OutputFile: return "output file";
    case GroupKind::InputFile: return "input file";
    }
    return "";
}

// Global maps to 0, which applyGroup reads as "no direction check".
uint32_t groupKindMask(GroupKind kind)
{
    switch (kind) {
    case GroupKind::Global: return 0;
    case GroupKind::OutputFile: return ForOutput;
    case GroupKind::InputFile: return ForInput;
    }
    return 0;
}

namespace {

// Entries with zero flags are treated as not found, the same as a null result.
const AVOption* findLibraryOption(const AVClass** cls, const char* name, int searchFlags)
{
    const AVOption* o = av_opt_find(cls, name, nullptr, 0, searchFlags);
    return (o && o->flags) ? o : nullptr;
}

// Returns the text after the first colon, without the colon: "b:v:0" gives "v:0", and a name with
// no colon gives an empty string.
std::string specifierOf(const std::string& opt)
{
    const size_t colon = opt.find(':');
    return colon == std::string::npos ? std::string() : opt.substr(colon + 1);
}

} // namespace

// The whole text must be consumed by av_strtod. The checks run in order: is it a number, is it in
// range, then is it integral for Int or Int64. Example: "2.5" as Int passes the range check and
// then fails as non-integral. out is written only on success; every failure is logged as fatal and
// returns EINVAL.
int parse_number(DriverRunState& state, const char* context, const std::string& numstr, NumberKind kind,
                 double min, double max, double& out)
{
    const char* text = numstr.c_str();
    char* tail = nullptr;
    const double d = av_strtod(text, &tail);
    if (tail == text || *tail) {
        state.log(AV_LOG_FATAL, "Expected number for %s but found: %s\n", context, text);
    } else if (d < min || d > max) {
        state.log(AV_LOG_FATAL, "The value for %s was %s which is not within %f - %f\n", context, text, min, max);
    } else if (kind == NumberKind::Int && static_cast<double>(static_cast<int64_t>(d)) != d) {
        state.log(AV_LOG_FATAL, "Expected int for %s but found %s\n", context, text);
    } else if (kind == NumberKind::Int64
               && !(d >= -9223372036854775808.0 && d < 9223372036854775808.0
                    && static_cast<double>(static_cast<int64_t>(d)) == d)) {
        state.log(AV_LOG_FATAL, "Expected int64 for %s but found %s\n", context, text);
    } else {
        out = d;
        return 0;
    }
    return AVERROR(EINVAL);
}

// isDuration chooses av_parse_time's duration form over a date. The result is in microseconds, and
// out is left unchanged on failure.
int parse_time(DriverRunState& state, const char* context, const std::string& timestr, bool isDuration,
               int64_t& out)
{
    int64_t us = 0;
    if (av_parse_time(&us, timestr.c_str(), isDuration) < 0) {
        state.log(AV_LOG_FATAL, "Invalid %s specification for %s: %s\n", isDuration ? "duration" : "date",
                  context, timestr.c_str());
        return AVERROR(EINVAL);
    }
    out = us;
    return 0;
}

OptionParser::OptionParser(DriverRunState& state, const std::vector<DriverOptionDef>& table)
    : state_(state)
    , table_(table)
{
}

// Compares only the part before the first colon, and exactly, so "b:v" finds row "b" but "bv" does
// not; the first matching row in table order wins.
const DriverOptionDef* OptionParser::findOption(const std::string& name) const
{
    const size_t len = name.find(':') == std::string::npos ? name.size() : name.find(':');
    for (const DriverOptionDef& def : table_) {
        if (def.name.size() == len && name.compare(0, len, def.name) == 0)
            return &def;
    }
    return nullptr;
}

// Closes the group being filled. The pending per-file entries and the four library dictionaries
// move into a new group, which is added to inputs or outputs by kind.
void OptionParser::finishGroup(ParsedGroups& groups, GroupKind kind, const std::string& fileName)
{
    DriverOptionGroup group;
    group.kind = kind;
    group.file_name = fileName;
    group.options = std::move(current_.options);
    // Clearing after each move puts the moved-from containers into a known empty state for the
    // next file.
    current_.options.clear();
    group.codec_opts = std::move(state_.codec_opts);
    group.format_opts = std::move(state_.format_opts);
    group.sws_dict = std::move(state_.sws_dict);
    group.swr_opts = std::move(state_.swr_opts);
    state_.codec_opts.clear();
    state_.format_opts.clear();
    state_.sws_dict.clear();
    state_.swr_opts.clear();
    // Re-seeds the swscale default, as split does at the start, so each new group begins with
    // flags=bicubic.
    state_.sws_dict.set("flags", "bicubic");
    (kind == GroupKind::InputFile ? groups.inputs : groups.outputs).push_back(std::move(group));
}

int OptionParser::split(const std::vector<std::string>& args, ParsedGroups& groups)
{
    // Starts reading at index 1, which skips args[0].
    state_.sws_dict.set("flags", "bicubic");
    state_.log(AV_LOG_DEBUG, "Splitting the commandline.\n");
    // Per-file rows wait in the group being filled; the others are global.
    auto addEntry = [&](const DriverOptionDef* def, const std::string& key, const std::string& arg) {
        OptionEntry entry{def, key, arg};
        // Rows marked PerFile, InOptionsContext or PerStream wait for the next file; all other
        // rows go to the global group at once.
        if (def->flags & (PerFile | InOptionsContext | PerStream))
            current_.options.push_back(std::move(entry));
        else
            groups.global.options.push_back(std::move(entry));
    };
    // Holds the index just after "--". Starting at -2 (as size_t) keeps dashdash + 1 == index from
    // matching before any "--" appears. Example: with "--" at position 1, dashdash becomes 2;
    // reading the next element makes index 3, so that element is taken as an output file name even
    // if it starts with '-'.
    size_t dashdash = static_cast<size_t>(-2);
    size_t index = 1;
    while (index < args.size()) {
        const std::string& opt = args[index++];
        state_.log(AV_LOG_DEBUG, "Reading option '%s' ...", opt.c_str());

        if (opt == "--") {
            dashdash = index;
            continue;
        }
        // An empty element, one not starting with '-', a lone "-", or the element right after "--"
        // is an output file name and closes the group.
        if (opt.empty() || opt[0] != '-' || opt.size() == 1 || dashdash + 1 == index) {
            finishGroup(groups, GroupKind::OutputFile, opt);
            state_.log(AV_LOG_DEBUG, " matched as %s.\n", groupKindName(GroupKind::OutputFile));
            continue;
        }
        const std::string name = opt.substr(1);
        const bool hasNext = index < args.size();

        // -i takes the next element as the input file name and closes the group as an input.
        if (name == "i") {
            if (!hasNext) {
                state_.log(AV_LOG_ERROR, "Missing argument for option '%s'.\n", name.c_str());
                return AVERROR(EINVAL);
            }
            const std::string& file = args[index++];
            finishGroup(groups, GroupKind::InputFile, file);
            state_.log(AV_LOG_DEBUG, " matched as %s with argument '%s'.\n", groupKindName(GroupKind::InputFile),
                       file.c_str());
            continue;
        }

        if (const DriverOptionDef* def = findOption(name)) {
            // Rows without an argument get "1". A row with an optional argument takes the next
            // element whenever one exists, even if it looks like an option.
            std::string arg = "1";
            if (def->flags & OptionalArgument) {
                arg = hasNext ? args[index++] : std::string();
            } else if (def->flags & TakesArgument) {
                if (!hasNext) {
                    state_.log(AV_LOG_ERROR, "Missing argument for option '%s'.\n", name.c_str());
                    return AVERROR(EINVAL);
                }
                arg = args[index++];
            }
            addEntry(def, name, arg);
            state_.log(AV_LOG_DEBUG, " matched as option '%s' (%s) with argument '%s'.\n", def->name.c_str(),
                       def->help, arg.c_str());
            continue;
        }

        // An unknown name followed by another element is tried as a library option, and a match
        // consumes that element.
        if (hasNext) {
            const int ret = routeLibraryOption(name, args[index]);
            if (ret >= 0) {
                state_.log(AV_LOG_DEBUG, " matched as AVOption '%s' with argument '%s'.\n", name.c_str(),
                           args[index].c_str());
                ++index;
                continue;
            }
            // Only "not found" falls through to the noX check; any other error, such as a rejected
            // swscale dimension option, stops the split.
            if (ret != AVERROR_OPTION_NOT_FOUND) {
                state_.log(AV_LOG_ERROR, "Error parsing option '%s' with argument '%s'.\n", name.c_str(),
                           args[index].c_str());
                return ret;
            }
        }

        // noX is accepted only for boolean rows and is stored under X with the value "0".
        if (name.size() > 2 && name.compare(0, 2, "no") == 0) {
            const DriverOptionDef* def = findOption(name.substr(2));
            if (def && (def->flags & IsBool)) {
                addEntry(def, name.substr(2), "0");
                state_.log(AV_LOG_DEBUG, " matched as option '%s' (%s) with argument 0.\n", def->name.c_str(),
                           def->help);
                continue;
            }
        }

        state_.log(AV_LOG_ERROR, "Unrecognized option '%s'.\n", name.c_str());
        return AVERROR_OPTION_NOT_FOUND;
    }

    // Entries or library options after the last file name are never put into a group; they only
    // trigger this warning.
    if (!current_.options.empty() || !state_.codec_opts.empty() || !state_.format_opts.empty())
        state_.log(AV_LOG_WARNING, "Trailing options were found on the commandline.\n");
    state_.log(AV_LOG_DEBUG, "Finished splitting the commandline.\n");
    return 0;
}

// Applies the entries of one group in order and stops at the first failure, which leaves earlier
// entries applied.
int OptionParser::applyGroup(DriverOptionsContext* ctx, const DriverOptionGroup& group)
{
    const uint32_t mask = groupKindMask(group.kind);
    const char* kindName = groupKindName(group.kind);
    state_.log(AV_LOG_DEBUG, "Parsing a group of options: %s %s.\n", kindName, group.file_name.c_str());
    for (const OptionEntry& entry : group.options) {
        // In a file group, each row must carry the ForInput or ForOutput flag that matches the
        // group's kind.
        if (mask && !(entry.def->flags & mask)) {
            state_.log(AV_LOG_ERROR,
                       "Option %s (%s) cannot be applied to %s %s -- you are trying to apply an input option to "
                       "an output file or vice versa. Move this option before the file it belongs to.\n",
                       entry.key.c_str(), entry.def->help, kindName, group.file_name.c_str());
            return AVERROR(EINVAL);
        }
        state_.log(AV_LOG_DEBUG, "Applying option %s (%s) with argument %s.\n", entry.key.c_str(),
                   entry.def->help, entry.value.c_str());
        const int ret = writeOption(ctx, *entry.def, entry.key, entry.value);
        if (ret < 0)
            return ret;
    }
    state_.log(AV_LOG_DEBUG, "Successfully parsed a group of options.\n");
    return 0;
}

namespace {

// Writes arg into the target of a value row; AVERROR_BUG when the row's type and its
// place disagree.
struct ValueWriter {
    // These are references only; a writer lives for a single std::visit call.
    DriverRunState& state;
    const DriverOptionDef& def;
    const std::string& opt;
    const std::string& arg;

    // Parses with the Int64 kind but within int's range, so "2.5" and "3000000000" are both
    // rejected.
    int toInt(int& out) const
    {
        double d = 0;
        const int ret = parse_number(state, opt.c_str(), arg, NumberKind::Int64, INT_MIN, INT_MAX, d);
        if (ret >= 0)
            out = static_cast<int>(d);
        return ret;
    }
    // IsTime rows are parsed as a duration in microseconds instead, so "1.5" gives 1500000.
    int toInt64(int64_t& out) const
    {
        if (def.flags & IsTime)
            return parse_time(state, opt.c_str(), arg, true, out);
        double d = 0;
        const int ret = parse_number(state, opt.c_str(), arg, NumberKind::Int64, static_cast<double>(INT64_MIN),
                                     static_cast<double>(INT64_MAX), d);
        if (ret >= 0)
            out = static_cast<int64_t>(d);
        return ret;
    }
    int toDouble(double& out) const
    {
        return parse_number(state, opt.c_str(), arg, NumberKind::Double, -INFINITY, INFINITY, out);
    }

    // A row whose type flags do not match its target's type is a table error, not a user error, so
    // it is logged at panic level.
    int bug() const
    {
        state.log(AV_LOG_PANIC, "Assertion %s failed at %s:%d\n", "option place matches its type", __FILE__,
                  __LINE__);
        return AVERROR_BUG;
    }

    // Appends one entry whose specifier is the text after the first colon, so -c:v:0 gives "v:0".
    // The value type is chosen by the row's flags in this order: string, bool/int, int64/time,
    // float, double. Nothing is appended on a parse failure.
    int operator()(SpecifierList* list) const
    {
        if (!(def.flags & PerStream))
            return bug();
        SpecifierOpt entry;
        entry.specifier = specifierOf(opt);
        int ret = 0;
        if (def.flags & IsString) {
            entry.str = arg;
        } else if (def.flags & (IsBool | IsInt)) {
            ret = toInt(entry.i);
        } else if (def.flags & (IsInt64 | IsTime)) {
            ret = toInt64(entry.i64);
        } else if (def.flags & IsFloat) {
            double d = 0;
            ret = toDouble(d);
            entry.f = static_cast<float>(d);
        } else if (def.flags & IsDouble) {
            ret = toDouble(entry.dbl);
        } else {
            return bug();
        }
        if (ret < 0)
            return ret;
        list->push_back(std::move(entry));
        return 0;
    }
    int operator()(std::string* s) const
    {
        if (!(def.flags & IsString))
            return bug();
        *s = arg;
        return 0;
    }
    // Each scalar target accepts only rows with the matching type flag; any mismatch goes to
    // bug().
    int operator()(int* i) const { return (def.flags & (IsBool | IsInt)) ? toInt(*i) : bug(); }
    int operator()(int64_t* i) const { return (def.flags & (IsInt64 | IsTime)) ? toInt64(*i) : bug(); }
    int operator()(float* f) const
    {
        if (!(def.flags & IsFloat))
            return bug();
        double d = 0;
        const int ret = toDouble(d);
        if (ret >= 0)
            *f = static_cast<float>(d);
        return ret;
    }
    int operator()(double* d) const { return (def.flags & IsDouble) ? toDouble(*d) : bug(); }
};

} // namespace

// A value row's place returns a variant of pointers to its target, and std::visit dispatches on
// the pointer type. Context-bound rows are given ctx; all other rows are given nullptr.
int OptionParser::writeOption(DriverOptionsContext* ctx, const DriverOptionDef& def, const std::string& opt,
                              const std::string& arg)
{
    if (def.hasValue()) {
        const bool inContext = def.flags & (InOptionsContext | PerStream);
        // A missing place, or a context-bound row applied without a context, is reported as an
        // internal error.
        if (!def.place || (inContext && !ctx)) {
            state_.log(AV_LOG_PANIC, "Assertion %s failed at %s:%d\n", "option has a place", __FILE__, __LINE__);
            return AVERROR_BUG;
        }
        return std::visit(ValueWriter{state_, def, opt, arg}, def.place(state_, inContext ? ctx : nullptr));
    }
    // Handler failures are logged here with their error text, so handlers only need to return the
    // code.
    const int ret = def.handler(*this, ctx, opt, arg);
    if (ret < 0) {
        state_.log(AV_LOG_ERROR, "Failed to set value '%s' for option '%s': %s\n", arg.c_str(), opt.c_str(),
                   error_text(ret, 64).c_str());
    }
    return ret;
}

// Applies one option at once, without split's grouping. A boolean row always gets "1" (or "0"
// through noX), whatever arg holds. Returns 1 when the row takes an argument and 0 otherwise, so
// the caller can tell whether arg was used.
int OptionParser::parseOptionNow(DriverOptionsContext* ctx, const std::string& name, const char* arg)
{
    const DriverOptionDef* def = findOption(name);
    std::string key = name;
    std::string value = arg ? arg : "";
    bool hasArg = arg != nullptr;
    if (!def && name.size() > 2 && name.compare(0, 2, "no") == 0) {
        def = findOption(name.substr(2));
        if (def && !(def->flags & IsBool))
            def = nullptr;
        if (def) {
            key = name.substr(2);
            value = "0";
            hasArg = true;
        }
    } else if (def && (def->flags & IsBool)) {
        value = "1";
        hasArg = true;
    }
    if (!def) {
        state_.log(AV_LOG_ERROR, "Unrecognized option '%s'\n", name.c_str());
        return AVERROR(EINVAL);
    }
    if ((def->flags & TakesArgument) && !hasArg) {
        state_.log(AV_LOG_ERROR, "Missing argument for option '%s'\n", name.c_str());
        return AVERROR(EINVAL);
    }
    const int ret = writeOption(ctx, *def, key, value);
    if (ret < 0)
        return ret;
    return (def->flags & TakesArgument) ? 1 : 0;
}

// Offers the name to the codec class and then the format class, and both may take it. swscale and
// then swresample are tried only if neither did. Returns 0 when any class took the name, else
// AVERROR_OPTION_NOT_FOUND.
int OptionParser::routeLibraryOption(const std::string& name, const std::string& arg)
{
    const AVClass* cc = avcodec_get_class();
    const AVClass* fc = avformat_get_class();
    const AVClass* sc = sws_get_class();
    const AVClass* swr_class = swr_get_class();
    const int search = AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ;
    bool consumed = false;

    // debug and fdebug also raise the global log level to debug, even if no class takes the name
    // afterwards.
    if (name == "debug" || name == "fdebug")
        av_log_set_level(AV_LOG_DEBUG);

    // The codec lookup uses the name before any specifier (b:v gives b), while the dictionary key
    // keeps the full name, so per-stream codec options stay per-stream.
    std::string cut = name.substr(0, name.find(':'));
    if (cut.size() > 127)
        cut.resize(127);

    // A flags-type value starting with '+' or '-' is appended to an existing entry instead of
    // replacing it, so "+a" and then "+b" are combined.
    auto dictFlags = [&arg](const AVOption* o) {
        return (o->type == AV_OPT_TYPE_FLAGS && (arg[0] == '-' || arg[0] == '+')) ? AV_DICT_APPEND : 0;
    };

    const AVOption* o = findLibraryOption(&cc, cut.c_str(), search);
    // Prefixed forms such as vb or ab fall back to the codec option named without the first
    // letter, searched without child classes.
    if (!o && (name[0] == 'v' || name[0] == 'a' || name[0] == 's'))
        o = findLibraryOption(&cc, name.c_str() + 1, AV_OPT_SEARCH_FAKE_OBJ);
    if (o) {
        state_.codec_opts.set(name, arg, dictFlags(o));
        consumed = true;
    }
    if ((o = findLibraryOption(&fc, name.c_str(), search))) {
        state_.format_opts.set(name, arg, dictFlags(o));
        if (consumed)
            state_.log(AV_LOG_VERBOSE, "Routing option %s to both codec and muxer layer\n", name.c_str());
        consumed = true;
    }
    if (!consumed && (o = findLibraryOption(&sc, name.c_str(), search))) {
        static const char* const dimensions[] = {"srcw", "srch", "dstw", "dsth", "src_format", "dst_format"};
        for (const char* d : dimensions) {
            if (name == d) {
                state_.log(AV_LOG_ERROR, "Directly using swscale dimensions/format options is not supported, "
                                         "please use the -s or -pix_fmt options\n");
                return AVERROR(EINVAL);
            }
        }
        // The value is first set on a temporary context that is freed at once, so a bad value
        // fails here instead of when the scaler is built.
        SwsContext* sws = sws_alloc_context();
        const int ret = av_opt_set(sws, name.c_str(), arg.c_str(), 0);
        sws_freeContext(sws);
        if (ret < 0) {
            state_.log(AV_LOG_ERROR, "Error setting option %s.\n", name.c_str());
            return ret;
        }
        state_.sws_dict.set(name, arg, dictFlags(o));
        consumed = true;
    }
    if (!consumed && (o = findLibraryOption(&swr_class, name.c_str(), search))) {
        // The same trial set as for swscale, on a temporary resampler context.
        SwrContext* swr = swr_alloc();
        const int ret = av_opt_set(swr, name.c_str(), arg.c_str(), 0);
        swr_free(&swr);
        if (ret < 0) {
            state_.log(AV_LOG_ERROR, "Error setting option %s.\n", name.c_str());
            return ret;
        }
        state_.swr_opts.set(name, arg, dictFlags(o));
        consumed = true;
    }
    return consumed ? 0 : AVERROR_OPTION_NOT_FOUND;
}

// Routes one library option into a single file's group instead of the run-wide dictionaries. The
// run's codec and format dictionaries are set aside, the option is routed into empty ones, the
// result is merged into the group, and the saved dictionaries are restored. swscale and swresample
// matches still land in the run's dictionaries, because only two are set aside. Without a group,
// the routed values are discarded.
int OptionParser::setFileLibraryOption(DriverOptionsContext* ctx, const std::string& name, const std::string& arg)
{
    Dict savedCodec = std::move(state_.codec_opts);
    Dict savedFormat = std::move(state_.format_opts);
    state_.codec_opts = Dict();
    state_.format_opts = Dict();
    const int ret = routeLibraryOption(name, arg);
    if (ctx && ctx->group) {
        ctx->group->codec_opts.merge(state_.codec_opts);
        ctx->group->format_opts.merge(state_.format_opts);
    }
    state_.codec_opts = std::move(savedCodec);
    state_.format_opts = std::move(savedFormat);
    return ret;
}

} // namespace driver
