/*
 * Holds the table of output formats and the raw writer. A lookup by name gives a format whose
 * flags tell the queue how to read sectors and whose create_writer builds each job's writer.
 */
#include "output/output_format.h"

#include "libsacd/sector_input.h"
#include "output/extract_job.h"

#include <array>
#include <strings.h>

namespace sacd {

namespace {

// Writes whole sectors through the job as they come, turning success into 0 and failure into -1.
class raw_writer final : public output_writer {
public:
    int write(extract_job& job, const std::uint8_t* data, std::size_t length) override
    {
        return job.write(data, length) ? 0 : -1;
    }
};

constexpr std::array<output_format, 4> formats = {{
    {"dsdiff", "Direct Stream Digital Interchange File Format", OUTPUT_FLAG_DSD | OUTPUT_FLAG_DST, make_dsdiff_writer},
    {"dsdiff_edit_master", "Direct Stream Digital Interchange (Edit Master) File Format",
     OUTPUT_FLAG_DSD | OUTPUT_FLAG_DST | OUTPUT_FLAG_EDIT_MASTER, make_dsdiff_writer},
    {"dsf", "Sony DSD stream file (dsf)", OUTPUT_FLAG_DSD, make_dsf_writer},
    {"iso", "ISO Image", OUTPUT_FLAG_RAW, make_raw_writer},
}};

} // namespace

// The edit-master flag does not change a raw writer.
std::unique_ptr<output_writer> make_raw_writer(bool)
{
    return std::make_unique<raw_writer>();
}

const output_format* output_format_find(std::string_view name)
{
    for (const output_format& f : formats) {
        const std::string_view n = f.name;
        // Requires equal lengths first, so a prefix such as "ds" matches nothing; strncasecmp then
        // compares without regard to case.
        if (n.size() == name.size() && ::strncasecmp(n.data(), name.data(), n.size()) == 0)
            return &f;
    }
    return nullptr;
}

} // namespace sacd
