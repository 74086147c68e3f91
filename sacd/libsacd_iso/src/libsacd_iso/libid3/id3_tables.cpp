/*
 * Holds the fixed ID3 lookup data: a table pairing each four-letter frame identifier with its
 * packed 32-bit form and a description, a map from three-letter version 2.2 identifiers to
 * four-letter ones, and a list of audio-dependent identifiers. All three are constexpr arrays in
 * an anonymous namespace, so the pointers and span handed out stay valid for the whole program.
 * Every lookup is a linear scan that returns the first match, so no table needs a particular
 * order.
 */
#include "libid3/id3_tables.h"

#include "libid3/id3.h"

#include "platform/foundation/Id3Genres.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Builds a row from a four-letter literal: the identifier packed big-endian by id3_frame_id
// ("TIT2" gives 0x54495432), the letters copied with a terminator so name is a C string, and the
// description pointer kept as given.
constexpr id3_frame_desc row(const char (&name)[5], const char* description)
{
    return {id3_frame_id(name), {name[0], name[1], name[2], name[3], '\0'}, description};
}

// Element type and count are deduced from the initializers; the rows are not strictly alphabetical
// (EQUA before EQU2, PRIV before PCNT), which the linear lookups do not mind.
constexpr std::array frame_table = {
    row("AENC", "Audio encryption"),
    row("APIC", "Attached picture"),
    row("ASPI", "Audio seek point index"),
    row("COMM", "Comments"),
    row("COMR", "Commercial frame"),
    row("ENCR", "Encryption method registration"),
    row("EQUA", "Equalization"),
    row("EQU2", "Equalisation (2)"),
    row("ETCO", "Event timing codes"),
    row("GEOB", "General encapsulated object"),
    row("GRID", "Group identification registration"),
    row("IPLS", "Involved people list"),
    row("LINK", "Linked information"),
    row("MCDI", "Music CD identifier"),
    row("MLLT", "MPEG location lookup table"),
    row("OWNE", "Ownership frame"),
    row("PRIV", "Private frame"),
    row("PCNT", "Play counter"),
    row("POPM", "Popularimeter"),
    row("POSS", "Position synchronisation frame"),
    row("RBUF", "Recommended buffer size"),
    row("RVAD", "Relative volume adjustment"),
    row("RVA2", "Relative volume adjustment (2)"),
    row("RVRB", "Reverb"),
    row("SEEK", "Seek frame"),
    row("SIGN", "Signature frame"),
    row("SYLT", "Synchronized lyric/text"),
    row("SYTC", "Synchronized tempo codes"),
    row("TALB", "Album/Movie/Show title"),
    row("TBPM", "BPM (beats per minute)"),
    row("TCOM", "Composer"),
    row("TCON", "Content type"),
    row("TCOP", "Copyright message"),
    row("TDAT", "Date"),
    row("TDEN", "Encoding time"),
    row("TDLY", "Playlist delay"),
    row("TDOR", "Original release time"),
    row("TDRC", "Recording time"),
    row("TDRL", "Release time"),
    row("TDTG", "Tagging time"),
    row("TENC", "Encoded by"),
    row("TEXT", "Lyricist/Text writer"),
    row("TFLT", "File type"),
    row("TIME", "Time"),
    row("TIPL", "Involved people list"),
    row("TIT1", "Content group description"),
    row("TIT2", "Title/songname/content description"),
    row("TIT3", "Subtitle/Description refinement"),
    row("TKEY", "Initial key"),
    row("TLAN", "Language(s)"),
    row("TLEN", "Length"),
    row("TMCL", "Musician credits list"),
    row("TMOO", "Mood"),
    row("TMED", "Media type"),
    row("TOAL", "Original album/movie/show title"),
    row("TOFN", "Original filename"),
    row("TOLY", "Original lyricist(s)/text writer(s)"),
    row("TOPE", "Original artist(s)/performer(s)"),
    row("TORY", "Original release year"),
    row("TOWN", "File owner/licensee"),
    row("TPE1", "Lead performer(s)/Soloist(s)"),
    row("TPE2", "Band/orchestra/accompaniment"),
    row("TPE3", "Conductor/performer refinement"),
    row("TPE4", "Interpreted, remixed, or otherwise modified by"),
    row("TPOS", "Part of a set"),
    row("TPRO", "Produced notice"),
    row("TPUB", "Publisher"),
    row("TRCK", "Track number/Position in set"),
    row("TRDA", "Recording dates"),
    row("TRSN", "Internet radio station name"),
    row("TRSO", "Internet radio station owner"),
    row("TSIZ", "Size"),
    row("TSOA", "Album sort order"),
    row("TSOP", "Performer sort order"),
    row("TSOT", "Title sort order"),
    row("TSRC", "ISRC (international standard recording code)"),
    row("TSSE", "Software/Hardware and settings used for encoding"),
    row("TSST", "Set subtitle"),
    row("TYER", "Year"),
    row("TXXX", "User defined text information frame"),
    row("UFID", "Unique file identifier"),
    row("USER", "Terms of use"),
    row("USLT", "Unsychronized lyric/text transcription"),
    row("WCOM", "Commercial information"),
    row("WCOP", "Copyright/Legal information"),
    row("WOAF", "Official audio file webpage"),
    row("WOAR", "Official artist/performer webpage"),
    row("WOAS", "Official audio source webpage"),
    row("WORS", "Official internet radio station homepage"),
    row("WPAY", "Payment"),
    row("WPUB", "Publishers official webpage"),
    row("WXXX", "User defined URL link frame"),
};
// Keeps the count promised by the header comment of id3_frame_table; adding or removing a row
// fails the build until this number changes.
static_assert(frame_table.size() == 92);

// Each v22 holds three letters and a terminator; a null v23 marks an identifier with no
// four-letter counterpart here, such as PIC or TDA. Mappings are not always letter for letter: TYE
// goes to TDRC and TOA to TOPE.
constexpr std::array<id3_v22_row, 63> v22_map = {{
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"CRM", nullptr},
    {"ETC", "ETCO"}, {"EQU", nullptr}, {"GEO", "GEOB"}, {"IPL", nullptr}, {"LNK", nullptr},
    {"MCI", "MCDI"}, {"MLL", "MLLT"}, {"PIC", nullptr}, {"POP", "POPM"}, {"REV", "RVRB"},
    {"RVA", nullptr}, {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"},
    {"TCM", "TCOM"}, {"TCO", "TCON"}, {"TCR", "TCOP"}, {"TDA", nullptr}, {"TDY", "TDLY"},
    {"TEN", "TENC"}, {"TFT", "TFLT"}, {"TIM", nullptr}, {"TKE", "TKEY"}, {"TLA", "TLAN"},
    {"TLE", "TLEN"}, {"TMT", "TMED"}, {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"},
    {"TOR", "TDOR"}, {"TOT", "TOAL"}, {"TP1", "TPE1"}, {"TP2", "TPE2"}, {"TP3", "TPE3"},
    {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", nullptr},
    {"TRK", "TRCK"}, {"TSI", nullptr}, {"TSS", "TSSE"}, {"TT1", "TIT1"}, {"TT2", "TIT2"},
    {"TT3", "TIT3"}, {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TDRC"}, {"UFI", "UFID"},
    {"ULT", "USLT"}, {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"},
    {"WCP", "WCOP"}, {"WPB", "WPUB"}, {"WXX", "WXXX"},
}};

// The ten identifiers for which id3_is_audio_dependent returns true.
constexpr std::array audio_dependent = {
    id3_frame_id("ETCO"), id3_frame_id("EQUA"), id3_frame_id("MLLT"), id3_frame_id("POSS"),
    id3_frame_id("SYLT"), id3_frame_id("SYTC"), id3_frame_id("RVAD"), id3_frame_id("TENC"),
    id3_frame_id("TLEN"), id3_frame_id("TSIZ"),
};

} // namespace

// A view over the static table, so it never dangles and needs no freeing.
std::span<const id3_frame_desc> id3_frame_table()
{
    return frame_table;
}

// Returns the address of the first row whose packed identifier equals id, or null; an identifier
// packed from a three-letter version 2.2 name finds nothing.
const id3_frame_desc* id3_find_frame_desc(std::uint32_t id)
{
    for (const id3_frame_desc& d : frame_table)
        if (d.id == id)
            return &d;
    return nullptr;
}

// Compares exactly three bytes, so v22 needs three readable bytes but no terminator; "TT2" yields
// the row whose v23 is "TIT2". A found row may still have a null v23.
const id3_v22_row* id3_find_v22(const char* v22)
{
    for (const id3_v22_row& r : v22_map)
        if (std::memcmp(r.v22, v22, 3) == 0)
            return &r;
    return nullptr;
}

bool id3_is_audio_dependent(std::uint32_t id)
{
    // True only on an exact 32-bit match.
    return std::find(audio_dependent.begin(), audio_dependent.end(), id) != audio_dependent.end();
}

const char* id3_genre_name(int index)
{
    return platform::id3GenreName(index);
}
