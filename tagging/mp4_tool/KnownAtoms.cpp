/*
 * Maps an atom's name and its parent's name to a row of a fixed table that gives the atom's
 * container kind and atom class. A lookup tries, in this order: any ilst child other than padding,
 * a data atom under an item, and an esds under a sample description. After those it takes the
 * first row whose name matches and whose parents hold the parent name or the any-level word. An
 * unmatched child of dref and any other unmatched name get fixed fallback rows, and callers read
 * rows by number through known_atom.
 */
#include "tagging/mp4_tool/KnownAtoms.h"

#include "tagging/mp4_tool/ToolState.h"

namespace vorn::mp4_tool {

namespace {

// Table order matters where a name occurs twice (the first matching row wins).
constexpr KnownAtom kRows[] = {
    {"<()>", {"_ANY_LEVEL"}, kUnknown, 59},
    {"ftyp", {"FILE_LEVEL"}, kLeaf, 50},
    {"mdat", {"FILE_LEVEL"}, kLeaf, 50},
    {"moov", {"FILE_LEVEL"}, kContainer, 50},
    {"moof", {"FILE_LEVEL"}, kContainer, 50},
    {"mfra", {"FILE_LEVEL"}, kContainer, 50},
    {"pdin", {"FILE_LEVEL"}, kLeaf, 51},
    {"mfhd", {"moof"}, kLeaf, 51},
    {"traf", {"moof"}, kContainer, 50},
    {"tfhd", {"traf"}, kLeaf, 51},
    {"trun", {"traf"}, kLeaf, 51},
    {"tfra", {"mfra"}, kLeaf, 51},
    {"mfro", {"mfra"}, kLeaf, 51},
    {"free", {"_ANY_LEVEL"}, kLeaf, 50},
    {"skip", {"_ANY_LEVEL"}, kLeaf, 50},
    {"uuid", {"_ANY_LEVEL"}, kLeaf, 52},
    {"mvhd", {"moov"}, kLeaf, 51},
    {"iods", {"moov"}, kLeaf, 51},
    {"drm ", {"moov"}, kLeaf, 51},
    {"trak", {"moov"}, kContainer, 50},
    {"mvex", {"moov"}, kContainer, 50},
    {"tkhd", {"trak"}, kLeaf, 51},
    {"tref", {"trak"}, kContainer, 50},
    {"mdia", {"trak"}, kContainer, 50},
    {"tapt", {"trak"}, kContainer, 50},
    {"edts", {"trak"}, kContainer, 50},
    {"clef", {"tapt"}, kLeaf, 51},
    {"prof", {"tapt"}, kLeaf, 51},
    {"enof", {"tapt"}, kLeaf, 51},
    {"mdhd", {"mdia"}, kLeaf, 51},
    {"minf", {"mdia"}, kContainer, 50},
    {"hdlr", {"mdia", "meta", "minf"}, kLeaf, 51},
    {"vmhd", {"minf"}, kLeaf, 51},
    {"smhd", {"minf"}, kLeaf, 51},
    {"hmhd", {"minf"}, kLeaf, 51},
    {"nmhd", {"minf"}, kLeaf, 51},
    {"gmhd", {"minf"}, kLeaf, 51},
    {"dinf", {"minf", "meta"}, kContainer, 50},
    {"dref", {"dinf"}, kDataContainer, 51},
    {"url ", {"dref"}, kLeaf, 51},
    {"urn ", {"dref"}, kLeaf, 51},
    {"alis", {"dref"}, kLeaf, 51},
    {"cios", {"dref"}, kLeaf, 51},
    {"stbl", {"minf"}, kContainer, 50},
    {"stts", {"stbl"}, kLeaf, 51},
    {"ctts", {"stbl"}, kLeaf, 51},
    {"stsz", {"stbl"}, kLeaf, 51},
    {"stz2", {"stbl"}, kLeaf, 51},
    {"stsc", {"stbl"}, kLeaf, 51},
    {"stco", {"stbl"}, kLeaf, 51},
    {"co64", {"stbl"}, kLeaf, 51},
    {"stss", {"stbl"}, kLeaf, 51},
    {"stsh", {"stbl"}, kLeaf, 51},
    {"stdp", {"stbl"}, kLeaf, 51},
    {"padb", {"stbl"}, kLeaf, 51},
    {"sbgp", {"stbl"}, kLeaf, 51},
    {"stps", {"stbl"}, kLeaf, 51},
    {"stsd", {"stbl"}, kDataContainer, 51},
    {"sdtp", {"stbl", "traf"}, kLeaf, 51},
    {"sbgp", {"stbl", "traf"}, kLeaf, 51},
    {"subs", {"stbl", "traf"}, kLeaf, 51},
    {"elst", {"edts"}, kLeaf, 51},
    {"udta", {"moov", "trak"}, kContainer, 50},
    {"meta", {"FILE_LEVEL", "moov", "trak", "udta"}, kDataContainer, 51},
    {"mehd", {"mvex"}, kLeaf, 51},
    {"trex", {"mvex"}, kLeaf, 51},
    {"xml ", {"meta"}, kLeaf, 51},
    {"bxml", {"meta"}, kLeaf, 51},
    {"iloc", {"meta"}, kLeaf, 51},
    {"pitm", {"meta"}, kLeaf, 51},
    {"ipro", {"meta"}, kContainer, 51},
    {"iinf", {"meta"}, kDataContainer, 51},
    {"infe", {"iinf"}, kLeaf, 51},
    {"sinf", {"ipro", "drms", "drmi"}, kContainer, 50},
    {"frma", {"sinf"}, kLeaf, 50},
    {"imif", {"sinf"}, kLeaf, 51},
    {"skcr", {"sinf"}, kLeaf, 51},
    {"schm", {"sinf", "srpp"}, kLeaf, 51},
    {"schi", {"sinf", "srpp"}, kDataContainer, 50},
    {"user", {"schi"}, kLeaf, 50},
    {"iviv", {"schi"}, kLeaf, 50},
    {"righ", {"schi"}, kLeaf, 50},
    {"name", {"schi"}, kLeaf, 50},
    {"priv", {"schi"}, kLeaf, 50},
    {"iSLT", {"schi"}, kLeaf, 50},
    {"key ", {"schi"}, kLeaf, 51},
    {"iKMS", {"schi"}, kLeaf, 51},
    {"iSFM", {"schi"}, kLeaf, 51},
    {"IKEY", {"tref"}, kLeaf, 50},
    {"hint", {"tref"}, kLeaf, 50},
    {"dpnd", {"tref"}, kLeaf, 50},
    {"ipir", {"tref"}, kLeaf, 50},
    {"mpod", {"tref"}, kLeaf, 50},
    {"sync", {"tref"}, kLeaf, 50},
    {"chap", {"tref"}, kLeaf, 50},
    {"ipmc", {"moov", "meta"}, kLeaf, 51},
    {"tims", {"rtp "}, kLeaf, 50},
    {"tsro", {"rtp "}, kLeaf, 50},
    {"snro", {"rtp "}, kLeaf, 50},
    {"srpp", {"srtp"}, kLeaf, 51},
    {"hnti", {"udta"}, kContainer, 50},
    {"hinf", {"udta"}, kContainer, 50},
    {"rtp ", {"hnti"}, kLeaf, 50},
    {"sdp ", {"hnti"}, kLeaf, 50},
    {"name", {"udta"}, kLeaf, 50},
    {"tsel", {"udta"}, kLeaf, 50},
    {"trpy", {"hinf"}, kLeaf, 50},
    {"nump", {"hinf"}, kLeaf, 50},
    {"tpyl", {"hinf"}, kLeaf, 50},
    {"totl", {"hinf"}, kLeaf, 50},
    {"npck", {"hinf"}, kLeaf, 50},
    {"maxr", {"hinf"}, kLeaf, 50},
    {"dmed", {"hinf"}, kLeaf, 50},
    {"dimm", {"hinf"}, kLeaf, 50},
    {"drep", {"hinf"}, kLeaf, 50},
    {"tmin", {"hinf"}, kLeaf, 50},
    {"tmax", {"hinf"}, kLeaf, 50},
    {"pmax", {"hinf"}, kLeaf, 50},
    {"dmax", {"hinf"}, kLeaf, 50},
    {"payt", {"hinf"}, kLeaf, 50},
    {"tpay", {"hinf"}, kLeaf, 50},
    {"drms", {"stsd"}, kDataContainer, 51},
    {"drmi", {"stsd"}, kDataContainer, 51},
    {"alac", {"stsd"}, kDataContainer, 51},
    {"mp4a", {"stsd"}, kDataContainer, 51},
    {"mp4s", {"stsd"}, kDataContainer, 51},
    {"mp4v", {"stsd"}, kDataContainer, 51},
    {"avc1", {"stsd"}, kDataContainer, 51},
    {"avcp", {"stsd"}, kDataContainer, 51},
    {"text", {"stsd"}, kDataContainer, 51},
    {"jpeg", {"stsd"}, kDataContainer, 51},
    {"tx3g", {"stsd"}, kDataContainer, 51},
    {"rtp ", {"stsd"}, kDataContainer, 51},
    {"enca", {"stsd"}, kDataContainer, 51},
    {"encv", {"stsd"}, kDataContainer, 51},
    {"enct", {"stsd"}, kDataContainer, 51},
    {"encs", {"stsd"}, kDataContainer, 51},
    {"samr", {"stsd"}, kDataContainer, 51},
    {"sawb", {"stsd"}, kDataContainer, 51},
    {"sawp", {"stsd"}, kDataContainer, 51},
    {"s263", {"stsd"}, kDataContainer, 51},
    {"sevc", {"stsd"}, kDataContainer, 51},
    {"sqcp", {"stsd"}, kDataContainer, 51},
    {"ssmv", {"stsd"}, kDataContainer, 51},
    {"tmcd", {"stsd"}, kDataContainer, 51},
    {"mjp2", {"stsd"}, kDataContainer, 51},
    {"srtp", {"stsd"}, kDataContainer, 50},
    {"alac", {"alac"}, kLeaf, 50},
    {"avcC", {"avc1", "drmi"}, kLeaf, 50},
    {"damr", {"samr", "sawb"}, kLeaf, 50},
    {"d263", {"s263"}, kLeaf, 50},
    {"dawp", {"sawp"}, kLeaf, 50},
    {"devc", {"sevc"}, kLeaf, 50},
    {"dqcp", {"sqcp"}, kLeaf, 50},
    {"dsmv", {"ssmv"}, kLeaf, 50},
    {"bitr", {"d263"}, kLeaf, 50},
    {"btrt", {"avc1"}, kLeaf, 50},
    {"m4ds", {"avc1"}, kLeaf, 50},
    {"ftab", {"tx3g"}, kLeaf, 50},
    {"jp2h", {"mjp2"}, kContainer, 50},
    {"ihdr", {"jp2h"}, kLeaf, 50},
    {"colr", {"jp2h"}, kLeaf, 51},
    {"fiel", {"mjp2"}, kLeaf, 50},
    {"jsub", {"mjp2"}, kLeaf, 50},
    {"orfo", {"mjp2"}, kLeaf, 50},
    {"jp2p", {"mjp2"}, kLeaf, 51},
    {"cprt", {"udta"}, kLeaf, 53},
    {"titl", {"udta"}, kLeaf, 53},
    {"auth", {"udta"}, kLeaf, 53},
    {"perf", {"udta"}, kLeaf, 53},
    {"gnre", {"udta"}, kLeaf, 53},
    {"dscp", {"udta"}, kLeaf, 53},
    {"albm", {"udta"}, kLeaf, 53},
    {"rtng", {"udta"}, kLeaf, 53},
    {"clsf", {"udta"}, kLeaf, 53},
    {"kywd", {"udta"}, kLeaf, 53},
    {"loci", {"udta"}, kLeaf, 53},
    {"yrrc", {"udta"}, kLeaf, 51},
    {"ID32", {"meta"}, kLeaf, 53},
    {"ilst", {"meta"}, kContainer, 50},
    {"----", {"ilst"}, kContainer, 50},
    {"mean", {"----"}, kLeaf, 51},
    {"name", {"----"}, kLeaf, 51},
    {".><.", {"dref"}, kLeaf, 51},
    {"esds", {"SAMPLE_DESC"}, kLeaf, 50},
    {"(..)", {"ilst"}, kContainer, 50},
    {"data", {"ITUNES_METADATA"}, kLeaf, 51},
};

// The count comes from the array size, and the static_assert fails whenever a row is added or
// removed, because the fixed row numbers below count from the start of the table.
constexpr int kRowCount = int(sizeof(kRows) / sizeof(kRows[0]));
static_assert(kRowCount == 187);
// These are the table's last four rows, 183 to 186 of 187, in this order. A row inserted anywhere
// earlier shifts them, and the count check above catches that.
constexpr int kUnknownDrefChild = 183;
constexpr int kEsds = 184;
constexpr int kIlstItem = 185;
constexpr int kITunesData = 186;

// Only the first prefix.size() characters are compared; a text shorter than the prefix gives a
// shorter substring, which compares unequal.
bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Whether a parent path names an item of an item list, wherever the list is ("moov.meta.ilst.gnre").
bool isItem(std::string_view parentPath)
{
    // The path must end in "ilst." plus four characters, with "ilst" starting the path or
    // following a dot. For "moov.udta.meta.ilst.gnre" (24 characters) the five characters at 15
    // are "ilst." and the one at 14 is '.', so it is an item; "moov.meta.xilst.gnre" fails the dot
    // test.
    constexpr std::string_view kList = "ilst.";
    const size_t n = parentPath.size();
    return n >= kList.size() + 4 && parentPath.substr(n - 4 - kList.size(), kList.size()) == kList
        && (n == kList.size() + 4 || parentPath[n - 5 - kList.size()] == '.');
}

} // namespace

// Accessors for the table size and the fixed row numbers, so callers compare rows without knowing
// the table's layout.
int known_atom_count() { return kRowCount; }
// An out-of-range row gives row 0, the row known_atom_row returns for an unknown atom. The name
// loop skips that row by starting at 1.
const KnownAtom& known_atom(int row) { return kRows[row >= 0 && row < kRowCount ? row : 0]; }
int unknown_dref_child_row() { return kUnknownDrefChild; }
int esds_row() { return kEsds; }
int ilst_item_row() { return kIlstItem; }
int itunes_data_row() { return kITunesData; }

// The fixed rules run before the table. Any ilst child except uuid, free or skip gets the item row
// whatever its name, and those three go on to the table's any-level rows.
int known_atom_row(std::string_view name, std::string_view parent, std::string_view path)
{
    // Free space among the items is padding, as it is anywhere.
    if (parent == "ilst" && name != "uuid" && name != "free" && name != "skip") return kIlstItem;
    // The data and esds rows list parent words rather than atom types, so these path rules are
    // what pick them.
    if (name == "data" && isItem(path)) return kITunesData;
    // The prefix requires the whole track chain plus a further segment, so the rule applies to an
    // esds under a sample entry such as "moov.trak.mdia.minf.stbl.stsd.mp4a".
    if (name == "esds" && startsWith(path, "moov.trak.mdia.minf.stbl.stsd.")) return kEsds;
    // Several names recur with different parents ("name" under schi, udta and "----"; "alac" under
    // stsd and under alac), so the parent decides which row is returned.
    for (int row = 1; row < kRowCount; ++row) {
        const KnownAtom& known = kRows[row];
        if (known.name != name) continue;
        for (std::string_view p : known.parents) {
            // Unused slots of the five-entry parents array are empty and are skipped. "_ANY_LEVEL"
            // matches any parent, and "FILE_LEVEL" matches only when the caller passes that word
            // as the parent.
            if (!p.empty() && (p == kAnyLevel || p == parent)) return row;
        }
    }
    // An unmatched name under dref gets its own row; anything else unmatched gets row 0.
    return parent == "dref" ? kUnknownDrefChild : 0;
}

} // namespace vorn::mp4_tool
