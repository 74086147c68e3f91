/*
 * Connects the application to the in-process MPEG-4 tag tool. saveAlbumArt builds an argument list
 * for runMetaMpeg, which calls the tool's main entry with a fixed-size argv. editItemsInPlace
 * drives the tool's scan, edit, length and in-place write steps on one ToolState. Each entry that
 * touches the tool takes the same named lock, except runMetaMpeg, whose caller must already hold
 * it. loadMetaInfo and saveMetaInfo do nothing and return 0.
 */
#include "tagging/mp4_tool/HVMetaMpegAudio.h"

#include "platform/foundation/NamedLocks.h"
#include "tagging/mp4_tool/FileScan.h"
#include "tagging/mp4_tool/FileWriter.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/MediaMap.h"
#include "tagging/mp4_tool/Mp4TagTool.h"

#include <cstdlib>
#include <fstream>
#include <mutex>

namespace {

constexpr size_t kMaxArguments = 100;

// Reads the whole file in 64 KiB blocks. The result is true only when the loop stopped at end of
// file with no stream error, so a file that opens but fails mid-read counts as unreadable.
bool readable(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer)) {}
    return in.eof() && !in.bad();
}

} // namespace

HVMetaMpegAudio::HVMetaMpegAudio() : mpeg4Version_("halvoran_encoder version 1.0.0") {}

int HVMetaMpegAudio::loadMetaInfo(const std::string&, const nlohmann::json&) { return 0; }
int HVMetaMpegAudio::saveMetaInfo(const std::string&, const nlohmann::json&) { return 0; }

int HVMetaMpegAudio::saveAlbumArt(const std::optional<std::string>& mediaPath,
    const std::optional<std::string>& imagePath, const std::string& outPath)
{
    std::lock_guard lock(platform::namedLock(platform::lockname::mpeg4Albumart));
    // Without a media path the list holds only the program name, which runMetaMpeg turns into 1
    // and this method into -1.
    if (!imagePath || !readable(*imagePath)) return -1;
    std::vector<std::string> arguments{"halvoran"};
    if (mediaPath) arguments.insert(arguments.end(), {*mediaPath, "--artwork", *imagePath});
    return runMetaMpeg(arguments, outPath) == 0 ? 0 : -1;
}

bool HVMetaMpegAudio::editItemsInPlace(const std::string& path, const vorn::mp4_tool::ItemEdit& edit, std::string* problem)
{
    namespace tool = vorn::mp4_tool;
    std::lock_guard lock(platform::namedLock(platform::lockname::mpeg4Albumart));
    tool::ToolState s;
    // The lambda lets each step return early without skipping the copy of the problem below; s
    // outlives it.
    const bool updated = [&] {
        tool::set_write_report(nullptr);
        tool::read_padding_preferences(s, std::getenv("VM_PADDING"));
        tool::scan_file(s, path, false);
        if (s.stopped()) {
            if (s.problem.empty()) tool::report_error(s, path + " is of a kind the MPEG-4 tag tool does not write.");
            return false;
        }
        if (!tool::apply_item_edit(s, edit)) return false;
        // An edit that changed nothing has nothing to write and counts as success; a zero from
        // compute_atom_lengths stops before the file is touched.
        return !s.modified || (tool::compute_atom_lengths(s) && tool::write_file_in_place(s, path));
    }();
    if (!updated && problem) *problem = s.problem.empty() ? "the MPEG-4 tag tool could not update " + path : s.problem;
    return updated;
}

std::string HVMetaMpegAudio::mediaDiffers(const std::string& original, const std::string& written)
{
    std::lock_guard lock(platform::namedLock(platform::lockname::mpeg4Albumart));
    return vorn::mp4_tool::media_differs(original, written);
}

int HVMetaMpegAudio::runMetaMpeg(const std::vector<std::string>& arguments, const std::string& outPath)
{
    if (arguments.empty() || arguments.size() > kMaxArguments
        || outPath.size() >= size_t(vorn::mp4_tool::kOutPathCapacity))
        return -1;
    std::vector<const char*> argv;
    argv.reserve(kMaxArguments);
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    // Pads argv with nulls up to kMaxArguments entries, so the entry after the last argument is
    // always null.
    argv.resize(kMaxArguments, nullptr);
    // Inside the application nobody reads the writer's step lines.
    vorn::mp4_tool::set_write_report(nullptr);
    int status = vorn::mp4_tool::mp4_tag_tool_main(int(arguments.size()), argv.data(), outPath.c_str());
    // A help page (no media path) writes nothing either.
    return arguments.size() < 2 ? (status == 0 ? 1 : status) : status;
}
