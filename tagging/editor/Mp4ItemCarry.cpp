#include "tagging/editor/Mp4ItemCarry.h"

#include "platform/foundation/Log.h"
#include "tagging/editor/MetaFileReplace.h"
#include "tagging/mp4_tool/HVMetaMpegAudio.h"
#include "tagging/mp4_tool/ItemList.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <vector>

namespace metaedit {

namespace {

// The item atoms of each field, in the order of MetaField (none for the conductor).
constexpr std::array<std::array<const char*, 2>, kMetaFieldCount> kFieldItems{{
    {"\xa9nam"}, {"\xa9" "ART"}, {"\xa9" "alb"}, {"\xa9wrt"}, {}, {"\xa9gen", "gnre"}, {"disk"}, {"trkn"},
    {"\xa9" "day"}, {"\xa9" "cmt"}, {"cprt"}, {"aART"}, {"\xa9" "enc"},
}};

uint32_t be32(const std::string& bytes, std::size_t at)
{
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16
           | uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}

std::string be32Bytes(uint64_t value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

// A cover item without images: the MPEG-4 tag tool puts the new one into it.
const std::string kEmptyCoverItem = be32Bytes(8) + "covr";

struct Atom {
    std::string type;
    std::size_t offset = 0; // in the bytes it was found in
    std::size_t size = 0;
};

// The atoms of 32-bit size between `from` and `to`; nullopt when they do not fill it. The four
// zero bytes that may end a QuickTime user data atom end the atoms.
std::optional<std::vector<Atom>> atomsIn(const std::string& bytes, std::size_t from, std::size_t to)
{
    std::vector<Atom> atoms;
    for (std::size_t at = from; at < to;) {
        if (to - at == 4 && be32(bytes, at) == 0)
            break;
        if (to - at < 8)
            return std::nullopt;
        const std::size_t size = be32(bytes, at);
        if (size < 8 || size > to - at)
            return std::nullopt;
        atoms.push_back({bytes.substr(at + 4, 4), at, size});
        at += size;
    }
    return atoms;
}

const Atom* find(const std::vector<Atom>& atoms, const char* type)
{
    for (const Atom& atom : atoms)
        if (atom.type == type)
            return &atom;
    return nullptr;
}

// The path moov.udta.meta.ilst inside the movie atom's bytes: the atoms along it, and the
// children of moov, udta and meta beside it.
struct ItemList {
    Atom udta, meta, ilst;
    std::vector<Atom> items;
    std::vector<Atom> movie;     // moov's children, udta among them
    std::vector<Atom> userData;  // udta's children, meta among them
    std::vector<Atom> metaData;  // meta's children, ilst among them
};

// The movie atom's children that lay out the media: the rewrite's stand, the source's never.
bool laysOutMedia(const std::string& type)
{
    return type == "mvhd" || type == "trak" || type == "mvex" || type == "iods";
}

// The item list of a movie atom. nullopt, with the reason in `problem`, when an atom along the
// path cannot be taken apart; an ItemList without `items` when the movie holds none.
struct FoundItems {
    std::optional<ItemList> list;
    bool walked = false;
};

FoundItems itemList(const std::string& moov, std::string& problem)
{
    const auto inMoov = atomsIn(moov, 8, moov.size());
    if (!inMoov) {
        problem = "its movie atom cannot be taken apart";
        return {};
    }
    const Atom* udta = find(*inMoov, "udta");
    const auto inUdta = udta ? atomsIn(moov, udta->offset + 8, udta->offset + udta->size) : std::nullopt;
    if (udta && !inUdta) {
        problem = "its user data cannot be taken apart";
        return {};
    }
    const Atom* meta = inUdta ? find(*inUdta, "meta") : nullptr;
    // meta is a full atom, version and flags before its children; in the QuickTime form its
    // children follow its header at once.
    std::optional<std::vector<Atom>> inMeta;
    if (meta && meta->size >= 12)
        inMeta = atomsIn(moov, meta->offset + 12, meta->offset + meta->size);
    if (meta && !inMeta)
        inMeta = atomsIn(moov, meta->offset + 8, meta->offset + meta->size);
    if (meta && !inMeta) {
        problem = "its metadata atom cannot be taken apart";
        return {};
    }
    const Atom* ilst = inMeta ? find(*inMeta, "ilst") : nullptr;
    const auto items = ilst ? atomsIn(moov, ilst->offset + 8, ilst->offset + ilst->size) : std::nullopt;
    if (ilst && !items) {
        problem = "its item list cannot be taken apart";
        return {};
    }
    if (!items)
        return {std::nullopt, true};
    return {ItemList{*udta, *meta, *ilst, *items, *inMoov, *inUdta, *inMeta}, true};
}

std::size_t trackCount(const std::vector<Atom>& movie)
{
    return std::size_t(std::count_if(movie.begin(), movie.end(), [](const Atom& atom) { return atom.type == "trak"; }));
}

// The file's movie atom: its bytes and where it starts; whether it ends the file.
struct Movie {
    std::string bytes;
    uint64_t offset = 0;
    bool last = false;
};

// The file's movie atom among its top-level atoms (of 32-bit, 64-bit or open-ended sizes);
// nullopt, with the reason in `problem`, when the atoms cannot be walked to it.
std::optional<Movie> readMovie(const std::string& path, std::string& problem)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    const uint64_t fileSize = uint64_t(in.tellg());
    for (uint64_t at = 0; in && at + 8 <= fileSize;) {
        std::string header(16, '\0');
        in.seekg(std::streamoff(at));
        if (!in.read(header.data(), std::streamsize(std::min<uint64_t>(16, fileSize - at))) && in.gcount() < 8)
            break;
        in.clear();
        uint64_t size = be32(header, 0);
        if (size == 1 && fileSize - at >= 16)
            size = uint64_t(be32(header, 8)) << 32 | be32(header, 12);
        else if (size == 0)
            size = fileSize - at;
        if (size < 8 || size > fileSize - at) {
            problem = "its atom '" + header.substr(4, 4) + "' runs past the end of the file";
            return std::nullopt;
        }
        if (header.compare(4, 4, "moov") == 0) {
            if (size > UINT32_MAX) {
                problem = "its movie atom is too large";
                return std::nullopt;
            }
            Movie movie{std::string(std::size_t(size), '\0'), at, at + size == fileSize};
            in.seekg(std::streamoff(at));
            if (!in.read(movie.bytes.data(), std::streamsize(size)))
                break;
            return movie;
        }
        at += size;
    }
    problem = "it holds no movie atom that can be read";
    return std::nullopt;
}

} // namespace

bool keepUneditedMp4Items(const std::string& source, const std::string& output,
                          const std::array<bool, kMetaFieldCount>& edited, bool withCover,
                          const std::optional<std::string>& newCover, std::string& problem)
{
    // A source the walk cannot take apart fails the save: its items would be lost.
    const std::optional<Movie> from = readMovie(source, problem);
    const FoundItems found = from ? itemList(from->bytes, problem) : FoundItems{};
    if (!found.walked) {
        platform::log("The items of '" + source + "' cannot be carried: " + problem + ".");
        return false;
    }
    // The source's items where the MPEG-4 tool finds them: a list this carry does not take items
    // from (in moov.meta, in a second udta) fails the save rather than losing them.
    const std::optional<vorn::mp4_tool::ItemListPlace> place = vorn::mp4_tool::locate_item_list(source, problem);
    if (!place && !problem.empty()) {
        platform::log("The items of '" + source + "' cannot be located: " + problem);
        return false;
    }
    if (place && !place->metaPath.empty() && place->metaPath != "moov.udta.meta" && place->metaPath != "moov.udta[1].meta") {
        problem = "its items are in " + place->metaPath + ", which a save does not carry items from";
        platform::log("The items of '" + source + "' are in " + place->metaPath
                      + ", which a save does not carry items from; it is left as it was.");
        return false;
    }
    const std::optional<ItemList>& fromItems = found.list;
    std::string rewriteProblem;
    const std::optional<Movie> into = readMovie(output, rewriteProblem);
    const std::optional<ItemList> intoItems = into ? itemList(into->bytes, rewriteProblem).list : std::nullopt;
    // Tracks the rewrite leaves out (data or text tracks beside the audio) would be lost.
    const auto sourceMovie = atomsIn(from->bytes, 8, from->bytes.size());
    if (intoItems && sourceMovie && trackCount(intoItems->movie) < trackCount(*sourceMovie)) {
        problem = "its tracks beside the audio cannot be kept";
        platform::log("The tracks of '" + source + "' are not all in its rewrite '" + output + "'.");
        return false;
    }
    if (!fromItems && !intoItems && !newCover)
        return true; // no items before or after
    if (!intoItems || !into->last) {
        problem = "the rewrite holds no item list at its end";
        platform::log("No item list in '" + output + "' to put the items of '" + source + "' in.");
        return false;
    }
    // The item types the rewrite's items replace: those of the edited fields, and the cover
    // when the art changed.
    std::vector<std::string> replaced;
    for (std::size_t f = 0; f < kMetaFieldCount; ++f)
        for (const char* type : kFieldItems[f])
            if (type && edited[f])
                replaced.emplace_back(type);
    const std::vector<std::string> editedTypes = replaced;
    if (!withCover)
        replaced.emplace_back("covr");
    const auto isReplaced = [&](const std::string& type) {
        return std::find(replaced.begin(), replaced.end(), type) != replaced.end();
    };
    std::vector<std::string> placed;
    const auto rewrittenItems = [&](const std::string& type) {
        placed.push_back(type);
        if (type == "covr")
            return newCover ? kEmptyCoverItem : std::string();
        std::string bytes;
        for (const Atom& item : intoItems->items)
            if (item.type == type)
                bytes += into->bytes.substr(item.offset, item.size);
        return bytes;
    };
    std::string items;
    if (fromItems) {
        // The source's items in order, each replaced type's in the place of its first item.
        for (const Atom& item : fromItems->items) {
            if (!isReplaced(item.type))
                items += from->bytes.substr(item.offset, item.size);
            else if (std::find(placed.begin(), placed.end(), item.type) == placed.end())
                items += rewrittenItems(item.type);
        }
        for (const std::string& type : replaced)
            if (std::find(placed.begin(), placed.end(), type) == placed.end())
                items += rewrittenItems(type);
    } else {
        // Without items of its own the file gets those of the edited fields alone (none that
        // names the rewriting program), and the new cover.
        for (const std::string& type : replaced)
            items += rewrittenItems(type);
    }
    // The rewrite's meta header, then the source's children of meta in order and byte for byte
    // (its handler, an ID3 tag, free space) with the new item list in the place of its own; then
    // what only the rewrite has.
    const Atom& meta = intoItems->meta;
    const std::string newItemList = be32Bytes(items.size() + 8) + "ilst" + items;
    std::string newMeta = into->bytes.substr(meta.offset, intoItems->metaData.front().offset - meta.offset);
    const std::vector<Atom>& metaChildren = fromItems ? fromItems->metaData : intoItems->metaData;
    const std::string& metaBytes = fromItems ? from->bytes : into->bytes;
    for (const Atom& child : metaChildren)
        newMeta += child.type == "ilst" ? newItemList : metaBytes.substr(child.offset, child.size);
    if (fromItems)
        for (const Atom& child : intoItems->metaData)
            if (!find(fromItems->metaData, child.type.c_str()))
                newMeta += into->bytes.substr(child.offset, child.size);
    if (newMeta.size() > UINT32_MAX) {
        problem = "its metadata atom would be too large";
        return false;
    }
    newMeta.replace(0, 4, be32Bytes(newMeta.size()));
    // The user data: the source's children of udta in order and byte for byte (a title outside
    // meta, chapters, data of other programs), but for the items of the edited fields there,
    // with the new meta in the place of the source's; then what only the rewrite has.
    std::string userData;
    if (fromItems) {
        for (const Atom& child : fromItems->userData)
            if (child.type == "meta")
                userData += newMeta;
            else if (std::find(editedTypes.begin(), editedTypes.end(), child.type) == editedTypes.end())
                userData += from->bytes.substr(child.offset, child.size);
        for (const Atom& child : intoItems->userData)
            if (child.type != "meta" && !find(fromItems->userData, child.type.c_str()))
                userData += into->bytes.substr(child.offset, child.size);
    } else {
        for (const Atom& child : intoItems->userData)
            userData += child.type == "meta" ? newMeta : into->bytes.substr(child.offset, child.size);
    }
    // A source's user data that ends with four zero bytes keeps them.
    if (fromItems && fromItems->udta.size >= 12) {
        const std::size_t end = fromItems->udta.offset + fromItems->udta.size;
        if (be32(from->bytes, end - 4) == 0 && (fromItems->userData.empty()
                                               || fromItems->userData.back().offset + fromItems->userData.back().size == end - 4))
            userData += std::string(4, '\0');
    }
    // The movie atom: the rewrite's, with the new user data, and after it the source's children
    // of kinds the rewrite has none of and that lay out no media (a phone's keyed metadata, XMP).
    const Atom& udta = intoItems->udta;
    std::string moov = into->bytes;
    moov.replace(udta.offset, udta.size, be32Bytes(userData.size() + 8) + "udta" + userData);
    if (fromItems)
        for (const Atom& child : fromItems->movie)
            if (!laysOutMedia(child.type) && !find(intoItems->movie, child.type.c_str()))
                moov += from->bytes.substr(child.offset, child.size);
    if (moov.size() > UINT32_MAX) {
        problem = "its movie atom would be too large";
        return false;
    }
    moov.replace(0, 4, be32Bytes(moov.size()));
    if (!replaceFileRange(output, into->offset, into->bytes.size(), moov)) {
        problem = "its items cannot be written";
        platform::log("Could not put the items of '" + source + "' into '" + output + "'.");
        return false;
    }
    // Read back: the written movie is exactly this one.
    const std::optional<Movie> written = readMovie(output, rewriteProblem);
    if (!written || written->bytes != moov || !itemList(written->bytes, rewriteProblem).list) {
        problem = "the items written are not those they were given";
        platform::log("The items written to '" + output + "' are not those they were given.");
        return false;
    }
    // The new cover goes into its item through the tool, in the output itself.
    std::string coverProblem;
    if (newCover && !HVMetaMpegAudio().addAlbumArtInPlace(output, *newCover, &coverProblem)) {
        problem = "its new cover cannot be put into its item: " + coverProblem;
        platform::log("Could not put the new cover of '" + source + "' into '" + output + "': " + coverProblem);
        return false;
    }
    return true;
}

} // namespace metaedit
