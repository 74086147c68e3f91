/*
 * Reads the tool's command line into FlacToolOptions. LongOptionScanner yields options as indexes
 * into kOptions, and each is handed to Parser::option. That method either queues an operation,
 * adds a selection argument such as a block number or type, or sets a flag. Options are handled in
 * command-line order, and then finish runs once with the operands to apply the checks that depend
 * on the whole command line. An error only marks the parser as failed instead of stopping, so
 * every problem on the line is reported before the short usage text.
 */
#include "tagging/flac_tool/CommandLine.h"

#include "tagging/flac_tool/LongOptionScanner.h"
#include "tagging/flac_tool/OptionValues.h"
#include "tagging/flac_tool/Usage.h"

#include <array>
#include <cstring>
#include <limits>

namespace vorn::flac_tool {
namespace {

// The scanner's index is cast straight to Opt, so the enumerators must stay in the same order as
// the entries of kOptions. Count is the number of options.
enum class Opt {
    PreserveModtime, WithFilename, NoFilename, NoUtf8Convert, DontUsePadding, NoCuedSeekpoints,
    ShowMd5sum, ShowMinBlocksize, ShowMaxBlocksize, ShowMinFramesize, ShowMaxFramesize,
    ShowSampleRate, ShowChannels, ShowBps, ShowTotalSamples,
    SetMd5sum, SetMinBlocksize, SetMaxBlocksize, SetMinFramesize, SetMaxFramesize,
    SetSampleRate, SetChannels, SetBps, SetTotalSamples,
    ShowVendorTag, ShowTag, RemoveAllTags, RemoveTag, RemoveFirstTag, SetTag, SetTagFromFile,
    ImportTagsFrom, ExportTagsTo, ImportCuesheetFrom, ExportCuesheetTo,
    ImportPictureFrom, ExportPictureTo, AddSeekpoint, AddReplayGain, RemoveReplayGain, AddPadding,
    Help, Version, List, Append, Remove, RemoveAll, MergePadding, SortPadding,
    BlockNumber, BlockType, ExceptBlockType, DataFormat, ApplicationDataFormat, FromFile,
    Count
};

// In the order of Opt.
constexpr std::array<LongOption, size_t(Opt::Count)> kOptions{{
    {"preserve-modtime", false}, {"with-filename", false}, {"no-filename", false},
    {"no-utf8-convert", false}, {"dont-use-padding", false}, {"no-cued-seekpoints", false},
    {"show-md5sum", false}, {"show-min-blocksize", false}, {"show-max-blocksize", false},
    {"show-min-framesize", false}, {"show-max-framesize", false}, {"show-sample-rate", false},
    {"show-channels", false}, {"show-bps", false}, {"show-total-samples", false},
    {"set-md5sum", true}, {"set-min-blocksize", true}, {"set-max-blocksize", true},
    {"set-min-framesize", true}, {"set-max-framesize", true}, {"set-sample-rate", true},
    {"set-channels", true}, {"set-bps", true}, {"set-total-samples", true},
    {"show-vendor-tag", false}, {"show-tag", true}, {"remove-all-tags", false},
    {"remove-tag", true}, {"remove-first-tag", true}, {"set-tag", true},
    {"set-tag-from-file", true}, {"import-tags-from", true}, {"export-tags-to", true},
    {"import-cuesheet-from", true}, {"export-cuesheet-to", true},
    {"import-picture-from", true}, {"export-picture-to", true}, {"add-seekpoint", true},
    {"add-replay-gain", false}, {"remove-replay-gain", false}, {"add-padding", true},
    {"help", false}, {"version", false}, {"list", false}, {"append", false},
    {"remove", false}, {"remove-all", false}, {"merge-padding", false}, {"sort-padding", false},
    {"block-number", true}, {"block-type", true}, {"except-block-type", true},
    {"data-format", true}, {"application-data-format", true}, {"from-file", true},
}};
// Adding an option means extending Opt, kOptions and this count together.
static_assert(kOptions.size() == 55);

// Parser writes straight into the caller's FlacToolOptions, and failed_ collects errors from every
// step.
class Parser {
public:
    Parser(FlacToolOptions& options, const ToolIo& io) : o_(options), io_(io) {}

    void option(Opt opt, const char* value);
    void finish(const std::vector<std::string>& operands);
    bool failed() const { return failed_; }
    void fail() { failed_ = true; }

private:
    // Each queued operation counts as either major or shorthand, and finish checks those counts.
    // The returned reference is only valid until the next push_back, so callers finish with it
    // before queuing again.
    FlacToolOperation& queue(OperationKind kind)
    {
        FlacToolOperation op;
        op.kind = kind;
        o_.operations.push_back(std::move(op));
        if (isMajor(kind))
            ++o_.majorCount;
        else
            ++o_.shorthandCount;
        return o_.operations.back();
    }
    // Arguments go to their own list, so an operation can refer to one by its index, as
    // ExportPictureTo does.
    FlacToolArgument& argument(ArgumentKind kind)
    {
        FlacToolArgument arg;
        arg.kind = kind;
        o_.arguments.push_back(std::move(arg));
        return o_.arguments.back();
    }
    // `fmt` receives `name` and then `a` and `b`. A format with fewer %s conversions ignores the
    // extra arguments.
    void error(const char* fmt, const char* name, const char* a = nullptr, const char* b = nullptr)
    {
        std::fprintf(io_.err, fmt, name, a, b);
        failed_ = true;
    }
    void streaminfoWarning(const char* name)
    {
        std::fprintf(io_.err, "WARNING: undocumented option --%s should be used with caution,\n"
                              "         only for repairing a damaged STREAMINFO block\n", name);
    }
    // The operation is queued even when the value is rejected, so the counts still reflect the
    // option. min and max are printed as unsigned, which suits the block-size and bits-per-sample
    // limits it is used with.
    void setStreaminfoValue(OperationKind kind, const char* name, const char* value, uint64_t min, uint64_t max,
                            const char* fmt);
    int findOperation(OperationKind kind) const
    {
        for (size_t i = 0; i < o_.operations.size(); ++i)
            if (o_.operations[i].kind == kind)
                return int(i);
        return -1;
    }

    FlacToolOptions& o_;
    const ToolIo& io_;
    bool failed_ = false;
};

void Parser::setStreaminfoValue(OperationKind kind, const char* name, const char* value, uint64_t min,
                                uint64_t max, const char* fmt)
{
    FlacToolOperation& op = queue(kind);
    // A missing or non-decimal value and an out-of-range one get the same message. The caution
    // warning is printed only when the value is accepted.
    const auto v = wholeDecimal(value);
    if (!v || *v < min || *v > max) {
        std::fprintf(io_.err, fmt, name, unsigned(min), unsigned(max));
        failed_ = true;
        return;
    }
    op.value32 = uint32_t(*v);
    streaminfoWarning(name);
}

void Parser::option(Opt opt, const char* value)
{
    // The option's own name, without the leading dashes, goes into every message below.
    const char* name = kOptions[size_t(opt)].name;
    const char* reason = nullptr;
    switch (opt) {
    case Opt::PreserveModtime: o_.preserveModtime = true; break;
    case Opt::WithFilename: o_.withFilename = WithFilename::Yes; break;
    case Opt::NoFilename: o_.withFilename = WithFilename::No; break;
    case Opt::NoUtf8Convert: o_.utf8Convert = false; break;
    case Opt::DontUsePadding: o_.usePadding = false; break;
    case Opt::NoCuedSeekpoints: o_.cuedSeekpoints = false; break;
    case Opt::ShowMd5sum: queue(OperationKind::ShowMd5sum); break;
    case Opt::ShowMinBlocksize: queue(OperationKind::ShowMinBlocksize); break;
    case Opt::ShowMaxBlocksize: queue(OperationKind::ShowMaxBlocksize); break;
    case Opt::ShowMinFramesize: queue(OperationKind::ShowMinFramesize); break;
    case Opt::ShowMaxFramesize: queue(OperationKind::ShowMaxFramesize); break;
    case Opt::ShowSampleRate: queue(OperationKind::ShowSampleRate); break;
    case Opt::ShowChannels: queue(OperationKind::ShowChannels); break;
    case Opt::ShowBps: queue(OperationKind::ShowBps); break;
    case Opt::ShowTotalSamples: queue(OperationKind::ShowTotalSamples); break;
    case Opt::SetMd5sum: {
        FlacToolOperation& op = queue(OperationKind::SetMd5sum);
        if (!parseMd5(value, op.md5))
            error("ERROR (--%s): bad MD5 sum\n", name);
        else
            streaminfoWarning(name);
        break;
    }
    case Opt::SetMinBlocksize:
    case Opt::SetMaxBlocksize:
        setStreaminfoValue(opt == Opt::SetMinBlocksize ? OperationKind::SetMinBlocksize : OperationKind::SetMaxBlocksize,
                           name, value, FLAC__MIN_BLOCK_SIZE, FLAC__MAX_BLOCK_SIZE,
                           "ERROR (--%s): value must be >= %u and <= %u\n");
        break;
    case Opt::SetMinFramesize:
    case Opt::SetMaxFramesize: {
        FlacToolOperation& op = queue(opt == Opt::SetMinFramesize ? OperationKind::SetMinFramesize
                                                                  : OperationKind::SetMaxFramesize);
        const auto v = wholeDecimal(value);
        // Both frame-size options are limited by the min-frame-size field width, and the limit is
        // exclusive: values must be below 2^LEN.
        if (!v || *v >= (uint64_t(1) << FLAC__STREAM_METADATA_STREAMINFO_MIN_FRAME_SIZE_LEN)) {
            std::fprintf(io_.err, "ERROR (--%s): value must be a %u-bit unsigned integer\n", name,
                         unsigned(FLAC__STREAM_METADATA_STREAMINFO_MIN_FRAME_SIZE_LEN));
            failed_ = true;
        } else {
            op.value32 = uint32_t(*v);
            streaminfoWarning(name);
        }
        break;
    }
    case Opt::SetSampleRate: {
        FlacToolOperation& op = queue(OperationKind::SetSampleRate);
        const auto v = wholeDecimal(value);
        // The uint32_t range is checked before the cast, so a large value cannot wrap into one
        // that FLAC__format_sample_rate_is_valid would accept.
        if (!v || *v > std::numeric_limits<uint32_t>::max() || !FLAC__format_sample_rate_is_valid(uint32_t(*v))) {
            error("ERROR (--%s): invalid sample rate\n", name);
        } else {
            op.value32 = uint32_t(*v);
            streaminfoWarning(name);
        }
        break;
    }
    case Opt::SetChannels: {
        FlacToolOperation& op = queue(OperationKind::SetChannels);
        const auto v = wholeDecimal(value);
        // Zero channels is rejected, so the accepted range is 1 to FLAC__MAX_CHANNELS.
        if (!v || *v == 0 || *v > FLAC__MAX_CHANNELS) {
            std::fprintf(io_.err, "ERROR (--%s): value must be > 0 and <= %u\n", name, unsigned(FLAC__MAX_CHANNELS));
            failed_ = true;
        } else {
            op.value32 = uint32_t(*v);
            streaminfoWarning(name);
        }
        break;
    }
    case Opt::SetBps:
        setStreaminfoValue(OperationKind::SetBps, name, value, FLAC__MIN_BITS_PER_SAMPLE, FLAC__MAX_BITS_PER_SAMPLE,
                           "ERROR (--%s): value must be >= %u and <= %u\n");
        break;
    case Opt::SetTotalSamples: {
        FlacToolOperation& op = queue(OperationKind::SetTotalSamples);
        const auto v = wholeDecimal(value);
        // The total goes into its own 64-bit field, because it can be wider than value32.
        if (!v || *v >= (uint64_t(1) << FLAC__STREAM_METADATA_STREAMINFO_TOTAL_SAMPLES_LEN)) {
            std::fprintf(io_.err, "ERROR (--%s): value must be a %u-bit unsigned integer\n", name,
                         unsigned(FLAC__STREAM_METADATA_STREAMINFO_TOTAL_SAMPLES_LEN));
            failed_ = true;
        } else {
            op.totalSamples = *v;
            streaminfoWarning(name);
        }
        break;
    }
    case Opt::ShowVendorTag: queue(OperationKind::ShowVendorTag); break;
    case Opt::RemoveAllTags: queue(OperationKind::RemoveAllTags); break;
    case Opt::ShowTag:
    case Opt::RemoveTag:
    case Opt::RemoveFirstTag: {
        const OperationKind kind = opt == Opt::ShowTag     ? OperationKind::ShowTag
                                   : opt == Opt::RemoveTag ? OperationKind::RemoveTag
                                                           : OperationKind::RemoveFirstTag;
        FlacToolOperation& op = queue(kind);
        op.fieldName = value;
        // `reason` is set by the parser when the name is malformed and is used only in the
        // message.
        if (!parse_field_name(op.fieldName, &reason))
            error("ERROR (--%s): malformed vorbis comment field name \"%s\",\n       %s\n", name, value, reason);
        break;
    }
    case Opt::SetTag:
    case Opt::SetTagFromFile: {
        // Both --set-tag and --set-tag-from-file queue SetTag, and valueIsFile tells them apart.
        // parse_field splits the text into fieldName and value.
        FlacToolOperation& op = queue(OperationKind::SetTag);
        op.field = value;
        op.valueIsFile = opt == Opt::SetTagFromFile;
        if (!parse_field(op.field, op.fieldName, op.value, &reason))
            error("ERROR (--%s): malformed vorbis comment field \"%s\",\n       %s\n", name, value, reason);
        break;
    }
    case Opt::ImportTagsFrom:
    case Opt::ExportTagsTo:
    case Opt::ImportCuesheetFrom:
    case Opt::ExportCuesheetTo:
    case Opt::ExportPictureTo: {
        const OperationKind kind = opt == Opt::ImportTagsFrom       ? OperationKind::ImportTagsFrom
                                   : opt == Opt::ExportTagsTo       ? OperationKind::ExportTagsTo
                                   : opt == Opt::ImportCuesheetFrom ? OperationKind::ImportCuesheetFrom
                                   : opt == Opt::ExportCuesheetTo   ? OperationKind::ExportCuesheetTo
                                                                    : OperationKind::ExportPictureTo;
        // A repeated --import-cuesheet-from is reported, but it is still queued like the first.
        if (kind == OperationKind::ImportCuesheetFrom && findOperation(kind) >= 0)
            error("ERROR (--%s): may be specified only once\n", name);
        FlacToolOperation& op = queue(kind);
        op.fileName = value;
        // Links the picture export to the first --block-number argument that came before it on the
        // command line. Block numbers given later are not seen here.
        if (kind == OperationKind::ExportPictureTo) {
            for (size_t i = 0; i < o_.arguments.size(); ++i)
                if (o_.arguments[i].kind == ArgumentKind::BlockNumber) {
                    op.blockNumberArgument = int(i);
                    break;
                }
        }
        // An empty value, as in "--export-tags-to=", is an error.
        if (op.fileName.empty())
            error("ERROR (--%s): missing filename\n", name);
        break;
    }
    case Opt::ImportPictureFrom: {
        FlacToolOperation& op = queue(OperationKind::ImportPictureFrom);
        op.specification = value;
        if (op.specification.empty())
            error("ERROR (--%s): missing specification\n", name);
        break;
    }
    case Opt::AddSeekpoint: {
        // All --add-seekpoint values accumulate in one operation, each followed by ";". For
        // example, "10s" then "x" gives "10s;x;". A rejected value still creates the operation but
        // adds nothing to it.
        int index = findOperation(OperationKind::AddSeekpoint);
        if (index < 0) {
            queue(OperationKind::AddSeekpoint);
            index = int(o_.operations.size() - 1);
        }
        const std::string spec = value;
        if (!parseSeekpointSpecification(spec, &reason))
            error("ERROR (--%s): malformed seekpoint specification \"%s\",\n       %s\n", name, value, reason);
        else
            o_.operations[size_t(index)].specification += spec + ";";
        break;
    }
    case Opt::AddReplayGain: queue(OperationKind::AddReplayGain); break;
    case Opt::RemoveReplayGain:
        // --remove-replay-gain queues five separate RemoveTag operations, and each one counts
        // toward the major or shorthand totals.
        for (const char* tag : {"REPLAYGAIN_REFERENCE_LOUDNESS", "REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK",
                                "REPLAYGAIN_ALBUM_GAIN", "REPLAYGAIN_ALBUM_PEAK"})
            queue(OperationKind::RemoveTag).fieldName = tag;
        break;
    case Opt::AddPadding: {
        FlacToolOperation& op = queue(OperationKind::AddPadding);
        const char* end = nullptr;
        // leadingDecimal reads leading digits, and `end` is not checked here. The length must fit
        // the 24-bit block length field, so it must be below 2^LEN.
        const uint64_t length = leadingDecimal(value, &end);
        if (length >= (uint64_t(1) << FLAC__STREAM_METADATA_LENGTH_LEN)) {
            std::fprintf(io_.err, "ERROR (--%s): illegal length \"%s\", length must be >= 0 and < 2^%u\n", name, value,
                         unsigned(FLAC__STREAM_METADATA_LENGTH_LEN));
            failed_ = true;
        } else {
            op.value32 = uint32_t(length);
        }
        break;
    }
    case Opt::Help: o_.helpRequested = true; break;
    case Opt::Version: o_.versionRequested = true; break;
    case Opt::List: queue(OperationKind::List); break;
    case Opt::Append: queue(OperationKind::Append); break;
    case Opt::Remove: queue(OperationKind::Remove); break;
    case Opt::RemoveAll: queue(OperationKind::RemoveAll); break;
    case Opt::MergePadding: queue(OperationKind::MergePadding); break;
    case Opt::SortPadding: queue(OperationKind::SortPadding); break;
    case Opt::BlockNumber: {
        FlacToolArgument& arg = argument(ArgumentKind::BlockNumber);
        // The numbers are parsed into this argument's list. An empty argument is still added when
        // the value is malformed.
        if (!parseList(std::string_view(value), arg.numbers, parseBlockNumber)) {
            std::fprintf(io_.err, "ERROR: malformed block number specification \"%s\"\n", value);
            failed_ = true;
        }
        break;
    }
    case Opt::BlockType:
    case Opt::ExceptBlockType: {
        const bool except = opt == Opt::ExceptBlockType;
        FlacToolArgument& arg = argument(except ? ArgumentKind::ExceptBlockType : ArgumentKind::BlockType);
        (except ? o_.exceptBlockTypeGiven : o_.blockTypeGiven) = true;
        if (!parseList(std::string_view(value), arg.types, parseBlockTypeEntry))
            error("ERROR (--%s): malformed block type specification \"%s\"\n", name, value);
        break;
    }
    case Opt::DataFormat: {
        FlacToolArgument& arg = argument(ArgumentKind::DataFormat);
        // "text" leaves `binary` at its default, and any other word is an error.
        if (std::strcmp(value, "binary") == 0)
            arg.binary = true;
        else if (std::strcmp(value, "text") != 0)
            error("ERROR (--%s): illegal data format \"%s\"\n", name, value);
        break;
    }
    case Opt::ApplicationDataFormat:
        // Only the last --application-data-format takes effect.
        if (std::strcmp(value, "hexdump") == 0)
            o_.applicationDataHexdump = true;
        else if (std::strcmp(value, "text") == 0)
            o_.applicationDataHexdump = false;
        else
            error("ERROR (--%s): illegal application data format \"%s\"\n", name, value);
        break;
    // The file name is stored without any check.
    case Opt::FromFile:
        argument(ArgumentKind::FromFile).fileName = value;
        break;
    case Opt::Count:
        break;
    }
}

void Parser::finish(const std::vector<std::string>& operands)
{
    // Unless it was set explicitly, file names are shown only when there is more than one file.
    if (o_.withFilename == WithFilename::Undecided)
        o_.withFilename = operands.size() > 1 ? WithFilename::Yes : WithFilename::No;

    // --help and --version may be given without a file, and then there is nothing to process.
    if (operands.empty() && !o_.helpRequested && !o_.versionRequested) {
        std::fprintf(io_.err, "ERROR: you must specify at least one FLAC file;\n"
                              "       vornflac cannot be used as a pipe\n");
        failed_ = true;
    }
    o_.fileNames = operands;

    // A single major operation alone is allowed, as are any number of shorthand operations, but
    // not a mix of the two.
    if (o_.majorCount > 1) {
        std::fprintf(io_.err, "ERROR: you may only specify one major operation at a time\n");
        failed_ = true;
    } else if (o_.majorCount == 1 && o_.shorthandCount > 0) {
        std::fprintf(io_.err, "ERROR: you may not mix shorthand and major operations\n");
        failed_ = true;
    }

    // These operations produce or use a single output or input, so they are allowed only with one
    // FLAC file.
    if (operands.size() > 1) {
        struct { OperationKind kind; const char* message; } const single[] = {
            {OperationKind::ImportCuesheetFrom, "ERROR: you may only specify one FLAC file when using '--import-cuesheet-from'\n"},
            {OperationKind::ExportCuesheetTo, "ERROR: you may only specify one FLAC file when using '--export-cuesheet-to'\n"},
            {OperationKind::ExportPictureTo, "ERROR: you may only specify one FLAC file when using '--export-picture-to'\n"},
        };
        for (const auto& s : single)
            if (findOperation(s.kind) >= 0) {
                std::fprintf(io_.err, "%s", s.message);
                failed_ = true;
            }
        const int import = findOperation(OperationKind::ImportTagsFrom);
        // A --import-tags-from value of "-" is allowed only with a single FLAC file.
        if (import >= 0 && o_.operations[size_t(import)].fileName == "-") {
            std::fprintf(io_.err, "ERROR: you may only specify one FLAC file when using '--import-tags-from=-'\n");
            failed_ = true;
        }
    }

    if (o_.blockTypeGiven && o_.exceptBlockTypeGiven) {
        std::fprintf(io_.err, "ERROR: you may not specify both '--block-type' and '--except-block-type'\n");
        failed_ = true;
    }

    // The short usage is printed once, after all the checks, whether the error arose here or
    // during option parsing.
    if (failed_)
        flac_tool_short_usage(io_.err, nullptr);

    // With cued seekpoints on, a cuesheet import is linked to an AddSeekpoint operation, and one
    // is created if none was given. It is queued after the count checks above, so it never
    // triggers the major or shorthand errors.
    const int cuesheet = findOperation(OperationKind::ImportCuesheetFrom);
    if (o_.cuedSeekpoints && cuesheet >= 0) {
        int seekpoint = findOperation(OperationKind::AddSeekpoint);
        if (seekpoint < 0) {
            queue(OperationKind::AddSeekpoint);
            seekpoint = int(o_.operations.size() - 1);
        }
        o_.operations[size_t(cuesheet)].seekpointOperation = seekpoint;
    }
}

} // namespace

// Returns true when the command line is unusable. Scanner errors only mark failure, so later
// options are still parsed and the operands still collected.
bool flac_tool_read_command_line(int argc, char* const* argv, FlacToolOptions& options, const ToolIo& io)
{
    Parser parser(options, io);
    LongOptionScanner scanner(argc, argv, kOptions, io.err);
    for (;;) {
        const auto r = scanner.next();
        if (r.type == LongOptionScanner::Result::Type::End)
            break;
        if (r.type == LongOptionScanner::Result::Type::Error)
            parser.fail();
        else
            parser.option(Opt(r.index), r.value);
    }
    parser.finish(scanner.operands());
    return parser.failed();
}

} // namespace vorn::flac_tool
