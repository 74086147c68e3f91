#include "tagging/flac_tool/MetadataTool.h"

#include "tagging/flac_tool/CommandLine.h"
#include "tagging/flac_tool/Operations.h"

#include <clocale>
#include <locale.h>
#include <new>

namespace vorn::flac_tool {
namespace {

// Character classification from the environment, numbers in the C locale. Made once and kept
// for the process: runs on several threads share it through uselocale.
locale_t toolLocale()
{
    static const locale_t locale = [] {
        locale_t base = newlocale(LC_ALL_MASK, "C", nullptr);
        if (!base)
            return locale_t{};
        locale_t withCtype = newlocale(LC_CTYPE_MASK, "", base);
        return withCtype ? withCtype : base; // an unusable environment locale leaves C
    }();
    return locale;
}

// For the length of a run this thread uses the tool's locale; the process locale is never touched.
class RunLocale {
public:
    RunLocale() : locale_(toolLocale())
    {
        if (locale_)
            previous_ = uselocale(locale_);
    }
    ~RunLocale()
    {
        if (locale_)
            uselocale(previous_);
    }
    RunLocale(const RunLocale&) = delete;
    RunLocale& operator=(const RunLocale&) = delete;

private:
    locale_t locale_;
    locale_t previous_ = nullptr;
};

} // namespace

int metadata_tool_run(int argc, char* argv[], const ToolIo& io)
{
    RunLocale locale;
    FlacToolOptions options;
    int result = 1;
    try {
        if (!flac_tool_read_command_line(argc, argv, options, io))
            result = flac_tool_run_operations(options, io) ? 0 : 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(io.err, "ERROR: out of memory\n");
        result = 1;
    }
    flac_tool_release_options(options);
    std::fflush(io.out);
    return result;
}

int metadata_tool_main(int argc, char* argv[])
{
    return metadata_tool_run(argc, argv, ToolIo{});
}

} // namespace vorn::flac_tool
