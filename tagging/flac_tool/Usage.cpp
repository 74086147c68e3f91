/*
 * Prints the program's help text: a banner with the version and licence notice, an option summary
 * and, for the long form, the full list of shorthand and major operations. The short form always
 * writes to the stream it is handed. The long form picks io.err when a message is given and io.out
 * otherwise. Both print the caller's message first, then the banner, then the summary.
 */
#include "tagging/flac_tool/Usage.h"

namespace vorn::flac_tool {
namespace {

// One rule line, printed above and below the banner so the licence notice reads as a framed block.
const char* const kRule = "==============================================================================\n";

// Writes the framed banner to f. The version shown is kVersionString, so that constant alone
// decides what users see on this line.
void banner(std::FILE* f)
{
    std::fputs(kRule, f);
    std::fprintf(f, "vornflac - Command-line FLAC metadata editor version %s\n", kVersionString);
    std::fputs("Copyright (C) the Vorn Player developers\n", f);
    std::fputs("Built on the FLAC reference library (libFLAC) and its authors' work\n", f);
    std::fputs("\n", f);
    // One string literal spread over many lines. Adjacent literals are joined at compile time, so
    // the whole notice goes out in a single fputs.
    std::fputs("This program is free software; you can redistribute it and/or\n"
               "modify it under the terms of the GNU General Public License\n"
               "as published by the Free Software Foundation; either version 2\n"
               "of the License, or (at your option) any later version.\n"
               "\n"
               "This program is distributed in the hope that it will be useful,\n"
               "but WITHOUT ANY WARRANTY; without even the implied warranty of\n"
               "MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.  See the\n"
               "GNU General Public License for more details.\n"
               "\n"
               "You should have received a copy of the GNU General Public License along\n"
               "with this program; if not, write to the Free Software Foundation, Inc.,\n"
               "51 Franklin Street, Fifth Floor, Boston, MA 02110-1301 USA.\n", f);
    std::fputs(kRule, f);
}

// The usage line and global options, printed by both the short and the long help, so a change here
// shows up in both.
void usageSummary(std::FILE* f)
{
    // Descriptions start at column 22: "--preserve-modtime" is 18 characters plus 4 spaces.
    // Continuation lines open with 22 spaces to line up under them.
    std::fputs("Usage:\n"
               "  vornflac [options] [operations] FLACfile [FLACfile ...]\n"
               "\n"
               "Use vornflac to list, add, remove, or edit metadata in one or more FLAC files.\n"
               "You may perform one major operation, or many shorthand operations at a time.\n"
               "\n"
               "Options:\n"
               "--preserve-modtime    Keep the modification time of an edited file\n"
               "--with-filename       Begin every output line with the FLAC file name\n"
               "                      (the default with more than one FLAC file)\n"
               "--no-filename         Do not begin output lines with the FLAC file name\n"
               "                      (the default with one FLAC file)\n"
               "--no-utf8-convert     Read and write tags as they are, without converting\n"
               "                      between UTF-8 and the local character set\n"
               "--dont-use-padding    Rewrite the whole file rather than let padding absorb a\n"
               "                      change in the size of the metadata\n", f);
}

// The full reference of shorthand and major operations, printed only by the long help. Several
// statements describe the shorthand code. --remove-all-tags keeps the vendor string because the
// tag code only resizes the comment list to zero. --set-tag keeps older tags because it only
// appends. --add-replay-gain runs after all files because its shorthand step just returns true.
// --add-padding leaves out the 4-byte header because addPadding sets only the data length.
void longUsageBody(std::FILE* f)
{
    // Names too long for the 22-column layout, such as --remove-first-tag=NAME, sit on a line of
    // their own with the description on the next. --show-tag ignores case because matching uses
    // libFLAC's field-name comparison. --import-tags-from reads the standard input for '-', as
    // importTags does. A --set-tag-from-file value file must stay under 1048576 bytes and hold no
    // NUL bytes, which setTagFromFile enforces.
    std::fputs(
        "Shorthand operations:\n"
        "--show-md5sum         Print the MD5 signature of the STREAMINFO block.\n"
        "--show-min-blocksize  Print the minimum block size of the STREAMINFO block.\n"
        "--show-max-blocksize  Print the maximum block size of the STREAMINFO block.\n"
        "--show-min-framesize  Print the minimum frame size of the STREAMINFO block.\n"
        "--show-max-framesize  Print the maximum frame size of the STREAMINFO block.\n"
        "--show-sample-rate    Print the sample rate of the STREAMINFO block.\n"
        "--show-channels       Print the channel count of the STREAMINFO block.\n"
        "--show-bps            Print the bits per sample of the STREAMINFO block.\n"
        "--show-total-samples  Print the total sample count of the STREAMINFO block.\n"
        "--show-vendor-tag     Print the vendor string of the VORBIS_COMMENT block.\n"
        "--show-tag=NAME       Print every tag whose field name is NAME (letter case is\n"
        "                      ignored).\n"
        "--remove-tag=NAME     Delete every tag whose field name is NAME.\n"
        "--remove-first-tag=NAME\n"
        "                      Delete the first tag whose field name is NAME.\n"
        "--remove-all-tags     Delete all tags; the vendor string stays.\n"
        "--set-tag=FIELD       Append a tag given as NAME=VALUE. A VORBIS_COMMENT block\n"
        "                      is created when the file has none. An existing tag of\n"
        "                      the same name is kept.\n"
        "--set-tag-from-file=FIELD\n"
        "                      As --set-tag, but VALUE names a file whose contents\n"
        "                      become the value (converted from the local character set\n"
        "                      unless --no-utf8-convert is given).\n"
        "--import-tags-from=FILE\n"
        "                      Append the tags of FILE, one NAME=VALUE per line; '-'\n"
        "                      reads the standard input.\n"
        "--export-tags-to=FILE Write the tags to FILE, one NAME=VALUE per line; '-'\n"
        "                      writes to the standard output.\n"
        "--import-cuesheet-from=FILE\n"
        "                      Read a cue sheet into a new CUESHEET block ('-' is the\n"
        "                      standard input; one FLAC file only). Each index point\n"
        "                      also becomes a seek point unless --no-cued-seekpoints is\n"
        "                      given.\n"
        "--export-cuesheet-to=FILE\n"
        "                      Write the CUESHEET block as a cue sheet ('-' is the\n"
        "                      standard output; one FLAC file only).\n"
        "--import-picture-from=FILENAME|SPECIFICATION\n"
        "                      Append a PICTURE block made from a picture file. A bare\n"
        "                      FILENAME stands for ||||FILENAME. A SPECIFICATION has\n"
        "                      five parts separated by |, of which the first four may\n"
        "                      be left empty:\n"
        "         [TYPE]|[MIME-TYPE]|[DESCRIPTION]|[WIDTHxHEIGHTxDEPTH[/COLORS]]|FILE\n"
        "           TYPE is the picture type, by default 3:\n"
        "              0: Other\n"
        "              1: 32x32 pixels 'file icon' (PNG only)\n"
        "              2: Other file icon\n"
        "              3: Cover (front)\n"
        "              4: Cover (back)\n"
        "              5: Leaflet page\n"
        "              6: Media (e.g. label side of CD)\n"
        "              7: Lead artist/lead performer/soloist\n"
        "              8: Artist/performer\n"
        "              9: Conductor\n"
        "             10: Band/Orchestra\n"
        "             11: Composer\n"
        "             12: Lyricist/text writer\n"
        "             13: Recording Location\n"
        "             14: During recording\n"
        "             15: During performance\n"
        "             16: Movie/video screen capture\n"
        "             17: A bright coloured fish\n"
        "             18: Illustration\n"
        "             19: Band/artist logotype\n"
        "             20: Publisher/Studio logotype\n"
        "             A file holds at most one picture of type 1 and one of type 2.\n"
        "           MIME-TYPE is found from the picture data when left empty; --> means\n"
        "             that FILE is the address of the picture, which is stored as is.\n"
        "           DESCRIPTION is empty by default.\n"
        "           WIDTHxHEIGHTxDEPTH[/COLORS] is read from PNG, JPEG and GIF data when\n"
        "             left empty; other data needs it given.\n"
        "           FILE is the picture file (or address).\n"
        "--export-picture-to=FILE\n"
        "                      Write the data of the first PICTURE block, or of the\n"
        "                      block named by a --block-number given before this\n"
        "                      option, to FILE ('-' is the standard output; one FLAC\n"
        "                      file only).\n"
        "--add-replay-gain     Measure the title and album gains and peaks of all the\n"
        "                      FLAC files as one album and store them as ReplayGain\n"
        "                      tags, replacing any there are. It runs after every other\n"
        "                      operation has been written. The files must share sample\n"
        "                      rate, resolution and channel count.\n"
        "                      The sample rate must be one of 8, 11.025,\n"
        "                      12, 16, 22.05, 24, 32, 44.1, or 48 kHz.\n"
        "--remove-replay-gain  Delete the ReplayGain tags.\n"
        "--add-seekpoint={#|X|#x|#s}\n"
        "                      Add seek points to the SEEKTABLE block, creating it when\n"
        "                      needed: # a point at that sample, X a placeholder, #x\n"
        "                      that many evenly spaced points, #s a point every #\n"
        "                      seconds. The option may be given many times; duplicate\n"
        "                      points become placeholders.\n"
        "--add-padding=length  Append a PADDING block of length bytes (plus its 4-byte\n"
        "                      header).\n"
        "\n"
        "Major operations:\n"
        "--version             Print the version of vornflac.\n"
        "--list                Print the metadata blocks. These options choose which:\n"
        "  --block-number=#[,#[...]]\n"
        "                      Only the blocks of these numbers; STREAMINFO is block 0.\n"
        "  --block-type=type[,type[...]]\n"
        "                      Only blocks of these types.\n"
        "  --except-block-type=type[,type[...]]\n"
        "                      All blocks but those of these types. Use only one of the\n"
        "                      two type options. The valid block types are:\n"
        "                      STREAMINFO, PADDING, APPLICATION, SEEKTABLE,\n"
        "                      VORBIS_COMMENT.\n"
        "                      APPLICATION:abcd selects APPLICATION blocks with the\n"
        "                      identifier abcd, APPLICATION:0x61626364 the same\n"
        "                      identifier in hexadecimal. Block numbers and types\n"
        "                      together select the blocks that match both.\n"
        "  --application-data-format=hexdump|text\n"
        "                      Print the data of APPLICATION blocks as a hex dump or as\n"
        "                      it is (the default).\n"
        "--remove              Remove the blocks chosen by --block-number, --block-type\n"
        "                      or --except-block-type; they become padding unless\n"
        "                      --dont-use-padding is given. STREAMINFO is never\n"
        "                      removed.\n"
        "--remove-all          Remove every block but STREAMINFO, leaving padding\n"
        "                      unless --dont-use-padding is given.\n"
        "--merge-padding       Merge neighbouring PADDING blocks.\n"
        "--sort-padding        Move all PADDING blocks to the end and merge them into\n"
        "                      one.\n"
        , f);
}

} // namespace

// Short help: the caller's message if any, then the banner, a pointer to --help and the option
// summary. All of it goes to err, with or without a message.
void flac_tool_short_usage(std::FILE* err, const char* message)
{
    if (message)
        std::fputs(message, err);
    // The message comes before the banner, so it is the first line seen.
    banner(err);
    std::fputs("\n", err);
    std::fputs("This is the short help; for full help use 'vornflac --help'\n", err);
    std::fputs("\n", err);
    usageSummary(err);
}

// Long help: the same banner and summary as the short help, followed by the full operation list.
void flac_tool_long_usage(const ToolIo& io, const char* message)
{
    // With a message, everything goes to io.err. Help printed without one goes to io.out, where it
    // can be piped like normal output.
    std::FILE* f = message ? io.err : io.out;
    if (message)
        std::fputs(message, f);
    banner(f);
    std::fputs("\n", f);
    usageSummary(f);
    // A blank line separates the summary from the operation list, as the short help separates its
    // parts.
    std::fputs("\n", f);
    longUsageBody(f);
}

} // namespace vorn::flac_tool
