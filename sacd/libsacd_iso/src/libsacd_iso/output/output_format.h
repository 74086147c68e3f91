#pragma once

// The output formats of an extraction, chosen by name: "dsdiff", "dsdiff_edit_master", "dsf",
// "iso". Each job gets its own writer; every operation answers 0, or -1 when the file could
// not be written (the job is then failed).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace sacd {

struct extract_job;

inline constexpr int OUTPUT_FLAG_RAW = 1;          // raw sectors
inline constexpr int OUTPUT_FLAG_DSD = 2;          // plain DSD frames
inline constexpr int OUTPUT_FLAG_DST = 4;          // DST frames
inline constexpr int OUTPUT_FLAG_EDIT_MASTER = 8;  // the whole area in one file

class output_writer {
public:
    virtual ~output_writer() = default;
    // Writes the provisional header.
    virtual int start(extract_job&) { return 0; }
    // One frame, or (raw formats) whole sectors.
    virtual int write(extract_job& job, const std::uint8_t* data, std::size_t length) = 0;
    // Flushes, writes the trailing chunks and rewrites the header with the final sizes.
    virtual int finish(extract_job&) { return 0; }
};

struct output_format {
    const char* name;
    const char* description;
    int flags;
    std::unique_ptr<output_writer> (*create_writer)(bool edit_master);
};

// Compared without regard to case; none for an unknown name.
const output_format* output_format_find(std::string_view name);

std::unique_ptr<output_writer> make_dsf_writer(bool edit_master);
std::unique_ptr<output_writer> make_dsdiff_writer(bool edit_master);
std::unique_ptr<output_writer> make_raw_writer(bool edit_master);

} // namespace sacd
