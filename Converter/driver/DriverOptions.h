#pragma once

#include "Converter/driver/Dict.h"

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace driver {

class OptionParser;
struct DriverRunState;
struct DriverOptionsContext;

// Flag bits of an option row.
enum DriverOptionFlag : uint32_t {
    TakesArgument = 0x1,
    IsBool = 0x2,
    IsExpert = 0x4,
    IsString = 0x8,
    ForVideo = 0x10,
    ForAudio = 0x20,
    IsInt = 0x80,
    IsFloat = 0x100,
    ForSubtitle = 0x200,
    IsInt64 = 0x400,
    OptionalArgument = 0x800,
    ForData = 0x1000,
    PerFile = 0x2000,
    InOptionsContext = 0x4000,
    PerStream = 0x8000,
    IsTime = 0x10000,
    IsDouble = 0x20000,
    ForInput = 0x40000,
    ForOutput = 0x80000,
};

constexpr uint32_t kValueTypeFlags = IsString | IsBool | IsInt | IsInt64 | IsFloat | IsDouble | IsTime;

// One (stream specifier, value) entry of a per-stream option list; the row's flags say which
// member holds the value.
struct SpecifierOpt {
    std::string specifier;
    std::string str;
    int i = 0;
    int64_t i64 = 0;
    float f = 0;
    double dbl = 0;
};
using SpecifierList = std::vector<SpecifierOpt>;

// Where an option value is written: a run-state variable or a slot of a file's context.
using ValueRef = std::variant<int*, int64_t*, float*, double*, std::string*, SpecifierList*>;
using ValuePlace = ValueRef (*)(DriverRunState& state, DriverOptionsContext* ctx);
using OptionHandler = int (*)(OptionParser& parser, DriverOptionsContext* ctx, const std::string& opt,
                              const std::string& arg);

// One row of the option table.
struct DriverOptionDef {
    std::string name;
    uint32_t flags = 0;
    ValuePlace place = nullptr;     // rows with a value type
    OptionHandler handler = nullptr; // rows without one
    const char* help = "";
    const char* argname = nullptr;

    bool hasValue() const { return (flags & kValueTypeFlags) || (flags & PerStream); }
};

enum class GroupKind { Global, OutputFile, InputFile };
const char* groupKindName(GroupKind kind);
uint32_t groupKindMask(GroupKind kind);

struct OptionEntry {
    const DriverOptionDef* def = nullptr;
    std::string key; // the name as written, stream specifier included
    std::string value;
};

// One finished group of the split vector.
struct DriverOptionGroup {
    GroupKind kind = GroupKind::Global;
    std::string file_name;
    std::vector<OptionEntry> options;
    Dict codec_opts;
    Dict format_opts;
    Dict sws_dict;
    Dict swr_opts;
};

struct StreamMap {
    int disabled = 0;
    int file_index = 0;
    int stream_index = 0;
    int sync_file_index = 0;
    int sync_stream_index = 0;
    std::optional<std::string> linklabel; // -map [label]: a complex graph output, "" included
};

struct AudioChannelMap {
    int file_idx = 0, stream_idx = 0, channel_idx = 0; // input; -1 = muted channel
    int ofile_idx = 0, ostream_idx = 0;               // output; -1 = any
};

// Option values of one input or output file.
struct DriverOptionsContext {
    DriverOptionGroup* group = nullptr;

    // file values
    std::string format;                   // -f
    int chapters_input_file = INT_MAX;    // -map_chapters
    int64_t recording_time = INT64_MAX;   // -t
    int64_t stop_time = INT64_MAX;        // -to
    int64_t limit_filesize = INT64_MAX;   // -fs
    int64_t start_time = INT64_MIN;       // -ss
    int64_t start_time_eof = INT64_MIN;   // -sseof
    int seek_timestamp = 0;
    int accurate_seek = 1;
    int64_t input_ts_offset = 0;          // -itsoffset
    int rate_emu = 0;                     // -re
    int shortest = 0;
    int thread_queue_size = 0;
    int video_disable = 0;                // -vn
    int audio_disable = 0;                // -an
    int subtitle_disable = 0;             // -sn
    int data_disable = 0;                 // -dn
    float mux_max_delay = 0.7f;           // -muxdelay
    float mux_preload = 0;                // -muxpreload

    // stream lists
    SpecifierList codec_names;            // -c, -codec
    SpecifierList presets;                // -pre
    SpecifierList metadata_map;           // -map_metadata
    SpecifierList ts_scale;               // -itsscale
    SpecifierList metadata;               // -metadata
    SpecifierList apad;
    SpecifierList copy_initial_nonkeyframes; // -copyinkf
    SpecifierList copy_prior_start;       // -copypriorss
    SpecifierList max_frames;             // -frames
    SpecifierList codec_tags;             // -tag
    SpecifierList qscale;                 // -q
    SpecifierList filters;                // -filter
    SpecifierList filter_scripts;         // -filter_script
    SpecifierList reinit_filters;         // -reinit_filter
    SpecifierList dump_attachment;
    SpecifierList discard;
    SpecifierList disposition;
    SpecifierList frame_rates;            // -r
    SpecifierList frame_sizes;            // -s
    SpecifierList frame_aspect_ratios;    // -aspect
    SpecifierList frame_pix_fmts;         // -pix_fmt
    SpecifierList rc_overrides;           // -rc_override
    SpecifierList passes;                 // -pass
    SpecifierList passlogfiles;           // -passlogfile
    SpecifierList intra_matrices;
    SpecifierList inter_matrices;
    SpecifierList chroma_intra_matrices;
    SpecifierList top_field_first;        // -top
    SpecifierList force_fps;
    SpecifierList forced_key_frames;      // -force_key_frames
    SpecifierList hwaccels;               // -hwaccel
    SpecifierList hwaccel_devices;        // -hwaccel_device
    SpecifierList autorotate;
    SpecifierList audio_sample_rate;      // -ar
    SpecifierList audio_channels;         // -ac
    SpecifierList sample_fmts;            // -sample_fmt
    SpecifierList guess_layout_max;
    SpecifierList fix_sub_duration;
    SpecifierList canvas_sizes;           // -canvas_size
    SpecifierList bitstream_filters;      // -bsf

    // handler results
    std::vector<StreamMap> stream_maps;            // -map
    std::vector<AudioChannelMap> audio_channel_maps; // -map_channel
    int metadata_global_manual = 0;
    int metadata_streams_manual = 0;
    int metadata_chapters_manual = 0;
    std::vector<std::string> attachments;          // -attach
    std::vector<int> streamid_map;                 // -streamid
};

} // namespace driver
