/*
 * Serves as the tag tool's entry. It sends each shape of argument list to a help or list page, to
 * the brand listing, or to an edit run. The edit run scans the file, sets cover art when the
 * metadata style is iTunes, recomputes atom lengths and writes the result. All steps of an edit
 * run share one ToolState, and they must run in that order because each one reads what the step
 * before left in it. Every early return in the edit run yields 1 unless the scan stopped with its
 * own positive status.
 */
#include "tagging/mp4_tool/Mp4TagTool.h"
#include "platform/foundation/NoLinkOpen.h"

#include "tagging/mp4_tool/Artwork.h"
#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/FileScan.h"
#include "tagging/mp4_tool/FileWriter.h"
#include "tagging/mp4_tool/HelpPages.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/ListingHooks.h"
#include "tagging/mp4_tool/Tables.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

namespace vorn::mp4_tool {

namespace {

// The check on the media path reserves 11 bytes of this limit, so a 1013-character path passes
// (1013 + 11 = 1024) and a 1014-character path fails.
constexpr size_t kMaxMediaPath = 1024;

// The pages of the two-argument shape; false when the argument names none of them.
bool print_page(std::string_view arg)
{
    // The version spellings print nothing here, yet still count as a page, so the caller exits
    // with 0.
    if (one_of(arg, {"-v", "-version", "--version"})) return true;
    if (one_of(arg, {"-help", "--help", "-h"})) print_short_help();
    else if (one_of(arg, {"--longhelp", "-longhelp", "-Lh"})) print_long_help();
    else if (one_of(arg, {"--3gp-help", "-3gp-help", "--3gp-h"})) print_3gp_help();
    else if (one_of(arg, {"--ISO-help", "--iso-help", "-Ih"})) print_iso_help();
    else if (one_of(arg, {"--file-help", "-file-help", "-fh"})) print_file_help();
    else if (one_of(arg, {"--uuid-help", "-uuid-help", "-uh"})) print_uuid_help();
    else if (one_of(arg, {"--reverseDNS-help", "-rDNS-help", "-rh"})) print_reverse_dns_help();
    else if (one_of(arg, {"--ID3-help", "-ID3-help", "-ID3h"})) print_id3_help();
    else if (arg == "--genre-list") print_genre_list();
    else if (arg == "--stik-list") print_stik_list();
    else if (one_of(arg, {"--language-list", "--languages-list", "--list-language", "--list-languages", "-ll"}))
        print_language_list();
    else if (arg == "--ratings-list") print_ratings_list();
    else if (arg == "--ID3frames-list") print_id3_frame_list();
    else if (arg == "--imagetype-list") print_image_type_list();
    else return false;
    return true;
}

int edit_run(int argc, const char* const* argv, const char* outPath)
{
    ToolState s;
    s.argCount = argc;
    // A null argv[1] becomes an empty name, which ends the run with 1 and no message.
    const std::string media = argv[1] ? argv[1] : "";
    if (media.empty()) return 1;
    // Only a regular file, never waited on (a FIFO put at the name is refused).
    if (const int fd = platform::openRegularFile(media); fd >= 0) {
        ::close(fd);
    } else {
        const int error = errno;
        // A failed open is only reported and does not end the run. The descriptor from a
        // successful open is closed at once, because the scan opens the file again itself.
        std::printf("VM error trying to fopen %s: %s\n", media.c_str(), std::strerror(error));
    }
    read_padding_preferences(s, std::getenv("VM_PADDING"));
    if (media.size() + 11 > kMaxMediaPath) {
        std::fprintf(stderr, "%c %s", 7, "VornMP4 error: filename/filepath was too long.\n");
        return 1;
    }
    // The output path is cut at kOutPathCapacity - 1 characters (4095).
    const std::string out = outPath ? std::string(outPath, strnlen(outPath, kOutPathCapacity - 1)) : std::string();
    // Without a distinct output the result goes beside the source under a longer name.
    if (argc >= 4 && (out.empty() || out == media) && !temporary_name_fits(media)) {
        // This is reached only with four or more arguments when the output is missing or is the
        // media file itself, because the result then needs a longer "-temp-" name beside the
        // source.
        std::fprintf(stderr, "VornMP4 error: the name of %s is too long for the result to be written beside it under a "
                             "\"-temp-\" name; name an output.\n", media.c_str());
        return 1;
    }
    // A deep scan is chosen only by an exact "--DeepScan" in the second place.
    const bool deep = argc >= 4 && argv[2] && std::string_view(argv[2]) == "--DeepScan";
    scan_file(s, media, deep);
    // A scan that stops passes on its positive status; any other stop yields 1.
    if (s.stopped()) return s.stopStatus > 0 ? s.stopStatus : 1;
    if (s.metadataStyle == kStyleITunes) {
        // Artwork needs a moov atom to go into, so a file without one is refused before anything
        // is changed.
        if (argc >= 4 && argv[3] && find_atom(s, "moov", FindOptions{}) < 0) {
            report_error(s, media + " has no 'moov' atom (the file may be cut short); nothing was written.");
            return 1;
        }
        if (argc >= 4 && argv[3] && !set_artwork(s, argv[3])) return 1;
    } else {
        warn_unless(false, 1, "coverart");
    }
    if (s.tableFull) return 1;
    // An unchanged table writes nothing and returns 1. The "No changes" text is printed only for a
    // four-argument run that is not a deep scan.
    if (!s.modified) {
        if (argc >= 4 && !deep) {
            std::printf("No changes.\n");
            report_error(s, "no cover was set in " + media + ", so nothing was written.");
        }
        return 1;
    }
    // Atom lengths must be recomputed from the edited table before writing. If that fails, the run
    // stops before any output exists.
    if (!compute_atom_lengths(s)) return 1;
    return write_file(s, media, out) ? 0 : 1;
}

} // namespace

int mp4_tag_tool_main(int argc, const char* const* argv, const char* outPath)
{
    // With no arguments, or no argv at all, the short help is printed and the status is 0.
    if (argc <= 1 || !argv) {
        print_short_help();
        return 0;
    }
    if (argc == 2 && argv[1] && print_page(argv[1])) return 0;
    // The only three-argument shape is FILE followed by --brands or -brands.
    if (argc == 3 && argv[1] && argv[2] && one_of(argv[2], {"--brands", "-brands"})) {
        print_brands(argv[1]);
        return 0;
    }
    return edit_run(argc, argv, outPath);
}

} // namespace vorn::mp4_tool
