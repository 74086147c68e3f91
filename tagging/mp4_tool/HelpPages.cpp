/*
 * Holds each of the tool's help pages as a constant string and prints it to standard output
 * through printf, with one function per page. The short page lists the common options and names
 * the flags that lead to each longer page; each of the other pages covers one group of options.
 * Nothing here parses arguments or checks that a listed option exists, so the pages are plain text
 * only.
 */
#include "tagging/mp4_tool/HelpPages.h"

#include <cstdio>

namespace vorn::mp4_tool {

namespace {

// Printed by print_short_help. The option names and flags are plain text, so an option renamed in
// the parser must also be renamed here by hand.
constexpr const char* kShortHelp =
    "\nVornMP4 sets metadata into MPEG-4 files & derivatives supporting 3 tag\n"
    " schemes: iTunes-style, 3GPP assets & ISO defined copyright notifications.\n"
    "\n"
    "VornMP4 can also set or delete tags and artwork. Usage:\n"
    "  VornMP4 [mp4FILE]... [OPTION]... [ARGUMENT]... [ [OPTION2]...[ARGUMENT2]...]\n"
    "\n"
    "Getting information about the file & tags:\n"
    "  --test        ,  -T           Tests file to see if it is a valid MPEG-4 file.\n"
    "  --textdata    ,  -t           Prints tags embedded within the file.\n"
    "  --extractPix  ,  -E           Extracts pix to the same folder as the mpeg-4 file.\n"
    "\n"
    "Setting iTunes-style metadata tags\n"
    "  --artist       (string)       Set the artist tag\n"
    "  --title        (string)       Set the title tag\n"
    "  --album        (string)       Set the album tag\n"
    "  --genre        (string)       Genre tag (see --genre-list for standard genres)\n"
    "  --tracknum     (num)[/tot]    Track number (or track number/total tracks)\n"
    "  --disk         (num)[/tot]    Disk number (or disk number/total disks)\n"
    "  --comment      (string)       Set the comment tag\n"
    "  --year         (num|UTC)      Year tag\n"
    "  --lyrics       (string)       Set lyrics (not subject to the 256 byte limit)\n"
    "  --composer     (string)       Set the composer tag\n"
    "  --copyright    (string)       Set the copyright tag\n"
    "  --grouping     (string)       Set the grouping tag\n"
    "  --artwork      (/path)        Set a piece of artwork (jpeg or png only)\n"
    "  --bpm          (number)       Set the tempo/bpm\n"
    "  --albumArtist  (string)       Set the album artist tag\n"
    "  --compilation  (boolean)      Set the compilation flag (true or false)\n"
    "  --hdvideo      (boolean)      Set the hdvideo flag (true or false)\n"
    "  --advisory     (string*)      Content advisory (*values: 'clean', 'explicit')\n"
    "  --stik         (string*)      Sets the iTunes media kind (see --stik-list)\n"
    "  --description  (string)       Set the description tag\n"
    "  --longdesc     (string)       Set the long description tag\n"
    "  --TVNetwork    (string)       Set the TV network name\n"
    "  --TVShowName   (string)       Set the TV show name\n"
    "  --TVEpisode    (string)       Set the TV episode/production code\n"
    "  --TVSeasonNum  (number)       Set the TV season number\n"
    "  --TVEpisodeNum (number)       Set the TV episode number\n"
    "  --podcastFlag  (boolean)      Set the podcast flag (true or false)\n"
    "  --category     (string)       Sets the podcast category\n"
    "  --keyword      (string)       Sets the podcast keyword\n"
    "  --podcastURL   (URL)          Set the podcast feed URL\n"
    "  --podcastGUID  (URL)          Set the episode's URL tag\n"
    "  --purchaseDate (UTC)          Set time of purchase\n"
    "  --encodingTool (string)       Set the name of the encoder\n"
    "  --encodedBy    (string)       Set the name of the person or company who encoded the file\n"
    "  --apID         (string)       Set the account name\n"
    "  --cnID         (number)       Set the catalog ID\n"
    "  --xid          (string)       Set the vendor-supplied xid\n"
    "  --gapless      (boolean)      Set the gapless playback flag\n"
    "  --contentRating (string*)     Set the content rating (see --ratings-list)\n"
    "\n"
    "Deleting tags\n"
    "  Set the value to \"\":        --artist \"\" --stik \"\" --bpm \"\"\n"
    "  To delete (all) artwork:    --artwork REMOVE_ALL\n"
    "  manually removal:           --manualAtomRemove \"some.atom.path\"\n"
    "\n"
    "More detailed iTunes help is available with VornMP4 --longhelp\n"
    "Setting 3gp assets into 3GPP & derivative files: see VornMP4 --3gp-help\n"
    "Setting copyright notices for all files: see VornMP4 --ISO-help\n"
    "For file-level options & padding info: see VornMP4 --file-help\n"
    "Setting custom private tag extensions: see VornMP4 --uuid-help\n"
    "Setting reverse domain '----' tags: see VornMP4 --reverseDNS-help\n"
    "Setting ID3 tags onto mpeg-4 files: see VornMP4 --ID3-help\n";

// Printed by print_long_help, the one page printed with no extra newline. It covers only the
// options whose values need more than a line: repeated artwork, genres stored by number or as
// text, and the listed kinds and ratings.
constexpr const char* kLongHelp =
    "VornMP4 help page for setting iTunes-style metadata into MPEG-4 files. \n"
    "  (iTunes format is used in .mp4, .m4a, .m4p, .m4v, .m4b files)\n"
    "\n"
    "  --artwork      (/path)        Adds one jpeg or png image to the file's cover art.\n"
    "                                Each use adds another image; REMOVE_ALL deletes them.\n"
    "  --genre        (string)       A standard genre is stored by number, others as text.\n"
    "  --stik         (string*)      One of the kinds of --stik-list.\n"
    "  --contentRating (string*)     One of the ratings of --ratings-list.\n";

// Assets apply only to files branded 3gp6 or later, and each asset takes language, encoding and
// movie or track placement arguments.
constexpr const char* k3gpHelp =
    "VornMP4 3gp help page for setting 3GPP-style metadata.\n"
    "  3GPP assets are set on files branded 3gp6 or later; each asset takes optional\n"
    "  lang=xxx (see --language-list), UTF16, movie, track or track=(num) arguments.\n";

// Notices can be set at movie or track level, with an optional three-letter language.
constexpr const char* kIsoHelp =
    "VornMP4 help page for setting ISO copyright notices at movie & track level.\n"
    "  --ISO-copyright (string) [movie|track|track=#] [lang=3-letter]\n";

// The padding figures here are text only: the values come from VM_PADDING through
// read_padding_preferences, and the defaults named in this page set nothing.
constexpr const char* kFileHelp =
    "VornMP4 help page for general & file level options.\n"
    "  Padding: the environment variable VM_PADDING holds DEFAULT_PAD=, MIN_PAD= and\n"
    "  MAX_PAD= settings joined by ':' (defaults 2048, 0 and 5000 bytes).\n"
    "  --DeepScan     Descends into the sample descriptions while scanning the file.\n";

// Covers only the uuid text atom option.
constexpr const char* kUuidHelp =
    "VornMP4 help page for setting uuid user extension metadata tags.\n"
    "  --information (string)  A text uuid atom named by a name-based (version 5) uuid.\n";

// Reverse domain atoms are named through their name= and domain= arguments.
constexpr const char* kReverseDnsHelp =
    "VornMP4 help page for setting reverse domain '----' metadata atoms.\n"
    "  --rDNSatom (string) name=(name) domain=(domain)\n";

// Covers ID3 frames in ID32 atoms, with language, text encoding and root or track placement
// arguments.
constexpr const char* kId3Help =
    "VornMP4 help page for ID32 atoms with ID3 tags.\n"
    "  --ID3Tag (frameID) (string) [lang=3-letter] [UTF16LE|UTF16BE|LATIN1] [root|track=#]\n"
    "  See --ID3frames-list and --imagetype-list.\n";

} // namespace

// Each page ends in a newline and the format adds one more, which leaves a blank line after the
// page.
void print_short_help() { std::printf("%s\n", kShortHelp); }
// No newline is added here, so the next output starts right after the page's last line.
void print_long_help() { std::printf("%s", kLongHelp); }
void print_3gp_help() { std::printf("%s\n", k3gpHelp); }
void print_iso_help() { std::printf("%s\n", kIsoHelp); }
void print_file_help() { std::printf("%s\n", kFileHelp); }
void print_uuid_help() { std::printf("%s\n", kUuidHelp); }
void print_reverse_dns_help() { std::printf("%s\n", kReverseDnsHelp); }
void print_id3_help() { std::printf("%s\n", kId3Help); }

} // namespace vorn::mp4_tool
