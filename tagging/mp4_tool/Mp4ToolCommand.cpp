/*
 * Turns the vornmp4 command line into the argument vector that mp4_tag_tool_main expects. It takes
 * "-o OUTPUT" out from any position after the program name and refuses every shape the tool does
 * not take. Before handing over, it refuses an output that is the input file itself and takes
 * rewrite locks on the input and the output, always in (device, inode) order. The tool's own
 * status is folded to 0 or 1.
 */
#include "tagging/mp4_tool/Mp4ToolCommand.h"

#include "platform/foundation/FileReplace.h"
#include "tagging/mp4_tool/Mp4TagTool.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kUsage = "Usage: vornmp4 FILE --artwork IMAGE [-o OUTPUT]\n";

// Whether both paths name one file, through any link.
bool sameFile(const char* a, const char* b)
{
    // Two paths are the same file when device and inode match. The answer is false when either
    // stat fails, for example for an output that does not exist yet.
    struct stat first {}, second {};
    return ::stat(a, &first) == 0 && ::stat(b, &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

int refuse(const std::string& message)
{
    // Every refusal prints the usage line after the reason and exits with 1.
    std::fprintf(stderr, "VornMP4 error: %s\n%s", message.c_str(), kUsage);
    return 1;
}

// The argument that the shape of the command line does not take, or none.
std::optional<std::string_view> strayArgument(const std::vector<const char*>& args)
{
    auto is = [](const char* a, std::initializer_list<std::string_view> names) {
        for (std::string_view n : names)
            if (n == a) return true;
        return false;
    };
    // args[0] is the program name. For example, "a.mp4 --artwork c.jpg d" gives five entries, so
    // "d" is stray. One- and two-argument shapes are not judged here.
    if (args.size() > 4) return args[4];
    if (args.size() == 4 && !is(args[2], {"--artwork", "--DeepScan"})) return args[2];
    if (args.size() == 3 && !is(args[2], {"--brands", "-brands"})) return args[2];
    return std::nullopt;
}

} // namespace

namespace vorn::mp4_tool {

int vornmp4_command(int argc, char** argv)
{
    std::optional<std::string> out;
    std::vector<const char*> args;
    for (int i = 0; i < argc; ++i) {
        // "-o" is taken at any position after the program name. It needs a non-empty path after
        // it.
        if (i > 0 && std::strcmp(argv[i], "-o") == 0) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return refuse("-o needs the path of the output file.");
            if (out) return refuse("-o is given twice.");
            out = argv[++i];
            continue;
        }
        args.push_back(argv[i]);
    }
    if (const auto stray = strayArgument(args)) {
        return refuse("unexpected argument '" + std::string(*stray) + "'"
            + (args.size() > 4 ? "; an output file is named with -o." : "."));
    }
    // An output is only meaningful for the four-entry shape (FILE and two more arguments).
    if (out && args.size() != 4) return refuse("-o names the output of --artwork.");
    const std::string output = out.value_or(std::string());
    // This limit matches the 4095-character cap the tool puts on outPath, so a longer path is
    // refused instead of cut short.
    if (output.size() >= size_t(vorn::mp4_tool::kOutPathCapacity)) {
        std::fprintf(stderr, "VornMP4 error: the output path is too long.\n");
        return 1;
    }
    if (!output.empty() && sameFile(args[1], output.c_str())) {
        std::fprintf(stderr, "VornMP4 error: the output %s is the input file itself; name another output.\n", output.c_str());
        return 1;
    }
    // Another rewrite of the file, or of the output, waits until this run is done (the run says
    // when it waits for one); the two are taken in one order (by inode) so that two runs between
    // the same files cannot wait for each other.
    std::vector<std::string> locked;
    if (args.size() > 1) locked.emplace_back(args[1]);
    if (!output.empty()) locked.push_back(output);
    struct stat a {}, b {};
    // The lower (device, inode) is locked first. If either stat fails, for example because the
    // output is new, the order given on the command line stays.
    if (locked.size() == 2 && ::stat(locked[0].c_str(), &a) == 0 && ::stat(locked[1].c_str(), &b) == 0
        && (b.st_dev < a.st_dev || (b.st_dev == a.st_dev && b.st_ino < a.st_ino)))
        std::swap(locked[0], locked[1]);
    std::vector<std::optional<platform::RewriteLock>> locks(locked.size());
    for (size_t i = 0; i < locked.size(); ++i) {
        bool told = false;
        // Only the first call for this lock prints the waiting notice.
        locks[i].emplace(locked[i], [&] {
            if (!told) std::fprintf(stderr, "VornMP4: waiting while another program is rewriting %s.\n", locked[i].c_str());
            told = true;
            return false;
        });
        // A refused lock ends the run with 1 before anything is read or written.
        if (locks[i]->refused()) {
            std::fprintf(stderr, "VornMP4 error: %s; the file was left unchanged.\n", locks[i]->error().c_str());
            return 1;
        }
    }
    const int count = int(args.size());
    // The null end matches the tool's rule that argv[argc] is null.
    args.push_back(nullptr);
    // Any non-zero status, including 2 for an unsupported brand, becomes 1.
    return mp4_tag_tool_main(count, args.data(), output.c_str()) == 0 ? 0 : 1;
}

} // namespace vorn::mp4_tool
