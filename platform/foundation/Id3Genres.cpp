/*
 * Maps genre numbers to the names in a fixed list and back, and turns a stored ID3v2 genre text
 * into what it stands for. id3GenreName is the one lookup the other functions go through.
 * id3GenreIndex compares a name against each entry it returns. id3GenreText resolves bare numbers
 * and bracketed references through it, after handling the two-letter references RX and CR itself.
 * No state is shared beyond the constant tables.
 */
#include "platform/foundation/Id3Genres.h"

#include <array>
#include <vector>

namespace platform {

namespace {

// Indexed by genre number, from 0 to kId3GenreCount - 1.
constexpr std::array<const char*, kId3GenreCount> kNames = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz",
    "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno",
    "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno",
    "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental",
    "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk",
    "Space", "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave",
    "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy",
    "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American",
    "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal",
    "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk",
    "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival", "Celtic",
    "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock",
    "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour",
    "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus",
    "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad",
    "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A capella",
    "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie",
    "BritPop", "Negerpunk", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal",
    "Black Metal", "Crossover", "Contemporary Christian", "Christian Rock", "Merengue", "Salsa",
    "Thrash Metal", "Anime", "JPop", "Synthpop",
};

struct Respelling {
    int index;
    const char* name;
};
// Only these two indices change under GenreSpelling::Mpeg4; every other index gives its kNames
// entry in either spelling.
constexpr Respelling kMpeg4Spellings[] = {{81, "Folk/Rock"}, {123, "A Capella"}};

// ASCII only: bytes outside A to Z, UTF-8 bytes among them, stay as they are, so non-ASCII letters
// always compare by exact byte.
char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool same(std::string_view a, std::string_view b, bool ignoringCase)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ignoringCase ? lowerAscii(a[i]) != lowerAscii(b[i]) : a[i] != b[i])
            return false;
    return true;
}

// The list number a text of one to three digits is; -1 for any other text.
int listNumber(std::string_view text)
{
    // Capping the text at three digits keeps the value at most 999, so it cannot overflow;
    // id3GenreName later refuses numbers past the list. "007" reads as 7.
    if (text.empty() || text.size() > 3)
        return -1;
    int number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

// The name a reference's inside ("17", "RX", "CR") stands for; nullptr when it is none.
const char* referenceName(std::string_view reference)
{
    if (reference == "RX")
        return "Remix";
    if (reference == "CR")
        return "Cover";
    // Any other reference goes through id3GenreName, so "200", "" or "foo" give nullptr and end
    // the run of references.
    return id3GenreName(listNumber(reference));
}

} // namespace

const char* id3GenreName(int index, GenreSpelling spelling)
{
    if (index < 0 || index >= kId3GenreCount)
        return nullptr;
    if (spelling == GenreSpelling::Mpeg4)
        for (const Respelling& r : kMpeg4Spellings)
            if (r.index == index)
                return r.name;
    return kNames[std::size_t(index)];
}

int id3GenreIndex(std::string_view name, GenreSpelling spelling, int count, bool ignoringCase)
{
    // Scans in list order and stops at the first match; a count above kId3GenreCount is capped,
    // and zero or below matches nothing.
    for (int i = 0; i < count && i < kId3GenreCount; ++i)
        if (same(name, id3GenreName(i, spelling), ignoringCase))
            return i;
    return -1;
}

std::string id3GenreText(std::string_view stored)
{
    // A bare number such as "17" becomes "Rock" at once, always in the Id3 spelling.
    if (const char* name = id3GenreName(listNumber(stored)))
        return name;
    std::vector<std::string_view> names;
    std::size_t at = 0;
    // Collects leading references one by one; "((" ends the run, since it marks a literal
    // parenthesis. An unclosed "(" or an unknown reference such as "(foo)" also stops it, and the
    // rest is kept as text.
    while (at < stored.size() && stored[at] == '(' && stored.substr(at, 2) != "((") {
        const std::size_t close = stored.find(')', at);
        const char* name = close == std::string_view::npos ? nullptr : referenceName(stored.substr(at + 1, close - at - 1));
        if (!name)
            break;
        names.emplace_back(name);
        at = close + 1;
    }
    std::string_view text = stored.substr(at);
    if (text.substr(0, 2) == "((")
        text.remove_prefix(1);
    // Text after the references wins over them: "(17)Eurodisco" gives "Eurodisco". With no
    // references collected, the text is returned whole, so an empty input gives an empty text.
    if (!text.empty() || names.empty())
        return std::string(text);
    // Reached only for references with nothing after them: "(17)(RX)" joins to "Rock, Remix".
    std::string joined;
    for (const std::string_view name : names)
        joined += (joined.empty() ? "" : ", ") + std::string(name);
    return joined;
}

} // namespace platform
