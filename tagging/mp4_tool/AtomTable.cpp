/*
 * Maintains the ToolState atom table: a vector of AtomRecord addressed by index, seen both as a
 * tree (parent, children and the file-level list s.fileLevel) and as a file-order chain through
 * `next`, with each atom's `level`. The chain starts at atom 0 and ends at a `next` of 0. Scanning
 * builds both views at once with append_scanned_atom, while edits change only the tree and then
 * call relink, which rebuilds `next` and `level` by a pre-order walk. find_atom resolves dotted
 * paths along the chain and can create missing atoms. Removed atoms stay in the vector with their
 * names zeroed and atomNumber -1, so stored indexes such as s.mvhdAtom stay in range.
 */
#include "tagging/mp4_tool/AtomTable.h"

#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/KnownAtoms.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace vorn::mp4_tool {

namespace {

bool valid(const ToolState& s, int atom) { return atom >= 0 && atom < s.atomCount(); }

// A next of 0 ends the chain, since atom 0 heads it; an out-of-range next ends it too.
int next_of(const ToolState& s, int atom)
{
    int n = s.atoms[atom].next;
    return valid(s, n) && n != 0 ? n : -1;
}

// One dotted path component: a 4-byte name or 16 uuid bytes, the 1-based index of the match
// wanted, and for ":[text]" the reverse-DNS name to match.
struct Component {
    std::string name;
    int index = 1;
    bool byText = false;
    std::string text;
    bool uuid = false;
};

// "moov.trak[2].udta" gives moov, trak (index 2) and udta. Names are taken as fixed 4 bytes (16
// after "uuid=" when atomClass is kUuidBox), so a name may itself hold a dot. An index below 1, or
// one that is not a number, becomes 1.
std::vector<Component> parse_path(std::string_view path, uint8_t atomClass)
{
    std::vector<Component> parts;
    size_t p = 0;
    while (p < path.size()) {
        Component c;
        if (atomClass == kUuidBox && path.substr(p, 5) == "uuid=") {
            c.uuid = true;
            c.name = std::string(path.substr(p + 5, 16));
            p += 5 + c.name.size();
        } else {
            c.name = std::string(path.substr(p, 4));
            p += c.name.size();
        }
        if (p < path.size() && path[p] == '[') {
            size_t close = path.find(']', p);
            if (close == std::string_view::npos) close = path.size();
            c.index = std::max(1, std::atoi(std::string(path.substr(p + 1, close - p - 1)).c_str()));
            p = close + 1;
        } else if (path.substr(p, 2) == ":[") {
            size_t close = p + 2;
            while (close < path.size() && !(path[close] == ']' && (close + 1 == path.size() || path[close + 1] == '.')))
                ++close;
            c.byText = true;
            c.text = std::string(path.substr(p + 2, close - p - 2));
            p = close + 1;
        }
        if (p < path.size() && path[p] == '.') ++p;
        parts.push_back(std::move(c));
    }
    return parts;
}

// The children of an atom, or the file-level atoms.
std::vector<int32_t>& siblings_of(ToolState& s, int parent) { return parent < 0 ? s.fileLevel : s.atoms[size_t(parent)].children; }

// Takes an atom (with its descendants) out of its parent's children.
void detach(ToolState& s, int atom)
{
    std::vector<int32_t>& list = siblings_of(s, s.atoms[size_t(atom)].parent);
    // Only the list entry and parent change; next and level stay stale until relink.
    list.erase(std::remove(list.begin(), list.end(), atom), list.end());
    s.atoms[size_t(atom)].parent = -1;
}

// Puts an atom (with its descendants) among `parent`'s children before position `index`.
void attach(ToolState& s, int atom, int parent, size_t index)
{
    std::vector<int32_t>& list = siblings_of(s, parent);
    // An index past the end appends.
    list.insert(list.begin() + ptrdiff_t(std::min(index, list.size())), atom);
    s.atoms[size_t(atom)].parent = parent;
}

size_t index_among_siblings(ToolState& s, int atom)
{
    const std::vector<int32_t>& list = siblings_of(s, s.atoms[size_t(atom)].parent);
    // Gives the list size when the atom is not in the list.
    return size_t(std::find(list.begin(), list.end(), atom) - list.begin());
}

// Reads `next` and `level` from the tree: file order is the tree's pre-order.
void relink(ToolState& s)
{
    // Pre-order walk with an explicit stack, children pushed in reverse so the first is popped
    // first. With fileLevel [0, moov] and moov's children [mvhd, trak], the chain becomes 0, moov,
    // mvhd, trak, then trak's children, at levels 1, 1, 2, 2, 3.
    int previous = -1;
    std::vector<std::pair<int32_t, uint8_t>> pending;
    for (auto a = s.fileLevel.rbegin(); a != s.fileLevel.rend(); ++a) pending.emplace_back(*a, uint8_t(1));
    while (!pending.empty()) {
        const auto [atom, level] = pending.back();
        pending.pop_back();
        AtomRecord& r = s.atoms[size_t(atom)];
        r.level = level;
        if (previous >= 0) s.atoms[size_t(previous)].next = atom;
        previous = atom;
        for (auto c = r.children.rbegin(); c != r.children.rend(); ++c) pending.emplace_back(*c, uint8_t(level + 1));
    }
    // The last atom's next becomes 0, which next_of reads as the end.
    if (previous >= 0) s.atoms[size_t(previous)].next = 0;
}

// Compares 16 bytes when fullUuids is set and the wanted name is 16 long, otherwise 4; a shorter
// wanted name never matches.
bool name_equals(const AtomRecord& atom, const std::string& name, bool fullUuids)
{
    size_t n = fullUuids && name.size() == 16 ? 16 : 4;
    if (name.size() < n) return false;
    return std::memcmp(atom.name.data(), name.data(), n) == 0;
}

} // namespace

std::vector<int> list_order(const ToolState& s)
{
    std::vector<int> order;
    if (s.atoms.empty()) return order;
    // Follows next from atom 0; the cap at atomCount steps stops a looping chain.
    for (int a = 0; a >= 0 && int(order.size()) < s.atomCount(); a = next_of(s, a)) order.push_back(a);
    return order;
}

int predecessor(const ToolState& s, int atom)
{
    if (s.atoms.empty()) return -1;
    // Linear walk along the chain; -1 for atom 0 or an atom no longer linked.
    for (int a = 0, steps = 0; a >= 0 && steps < s.atomCount(); a = next_of(s, a), ++steps) {
        if (next_of(s, a) == atom) return a;
    }
    return -1;
}

int parent_atom(const ToolState& s, int atom)
{
    // Removed or out-of-range atoms report no parent.
    return valid(s, atom) && !s.atoms[atom].removed() ? s.atoms[atom].parent : -1;
}

int last_descendant(const ToolState& s, int atom)
{
    // Following the last child down gives the last atom of the subtree in file order; a leaf is
    // its own last descendant.
    int last = atom;
    while (!s.atoms[last].children.empty()) last = s.atoms[last].children.back();
    return last;
}

int child_count_or_nth(const ToolState& s, int atom, int n)
{
    const std::vector<int32_t>& children = s.atoms[atom].children;
    // n 0 gives the count, n from 1 the nth child, anything else -1.
    if (n == 0) return int(children.size());
    return n > 0 && size_t(n) <= children.size() ? children[size_t(n - 1)] : -1;
}

int nth_child_named(const ToolState& s, int atom, std::string_view name, int n)
{
    int count = 0;
    // n counts from 1 among children of that name only.
    for (int child : s.atoms[atom].children)
        if (s.atoms[child].is(name) && ++count == n) return child;
    return -1;
}

int track_count_or_find(const ToolState& s, int n, std::string_view name)
{
    // Counts level-2 trak atoms in file order. With a name, the nth track's descendants (the atoms
    // after it deeper than level 2) are searched for the first of that name; an empty name returns
    // the count, and a track never reached (including n 0) gives -1.
    int count = 0;
    for (int a : list_order(s)) {
        const AtomRecord& r = s.atoms[a];
        if (r.level != 2 || !r.is("trak")) continue;
        if (++count == n && !name.empty()) {
            for (int d = next_of(s, a); d >= 0 && s.atoms[d].level > 2; d = next_of(s, d))
                if (s.atoms[d].is(name)) return d;
            return -1;
        }
    }
    return name.empty() ? count : -1;
}

std::string atom_path(const ToolState& s, int atom)
{
    std::string path;
    // Joins types from the atom up to its level-1 ancestor: an ilst under moov.udta.meta gives
    // "moov.udta.meta.ilst".
    for (int a = atom; a >= 0; a = parent_atom(s, a)) {
        std::string name(s.atoms[a].type());
        path = path.empty() ? name : name + "." + path;
        if (s.atoms[a].level <= 1) break;
    }
    return path;
}

uint64_t atom_size(const ToolState& s, const AtomRecord& atom)
{
    // Length 1 means the 64-bit size in extendedLength; length 0 means the atom runs to the end of
    // the source, or 0 when it starts past it.
    if (atom.length == 1) return atom.extendedLength;
    if (atom.length == 0) return s.sourceSize > atom.start ? s.sourceSize - atom.start : 0;
    return atom.length;
}

bool is_padding(const AtomRecord& atom) { return atom.is("free") || atom.is("skip"); }

bool table_has_room(ToolState& s)
{
    // Reports only once, through the tableFull latch, but refuses every call while the table is at
    // kMaxAtoms.
    if (s.atomCount() < kMaxAtoms) return true;
    if (!s.tableFull)
        report_error(s, "the file holds more than " + std::to_string(kMaxAtoms) + " atoms, more than the tool takes. Aborting.");
    s.tableFull = true;
    return false;
}

std::string printable_name(const char* name, size_t n)
{
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        // Printable ASCII stays; bytes from 0xA0 are re-encoded as two-byte UTF-8 (0xA9 gives C2
        // A9); other bytes become \xNN, which with its terminator fills the 5-byte buffer.
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 0x20 && c < 0x7F) {
            text += char(c);
        } else if (c >= 0xA0) { // Latin-1, as atom names spell the copyright sign
            text += char(0xC0 | c >> 6);
            text += char(0x80 | (c & 0x3F));
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        }
    }
    return text;
}

int create_child_atom(ToolState& s, std::string_view name, uint8_t kind, uint8_t atomClass, uint64_t length,
    uint32_t versionFlags, uint16_t language, uint8_t level, int after)
{
    if (!table_has_room(s)) return -1;
    AtomRecord r;
    // The new record takes the next index, at the end of the vector.
    r.atomNumber = int32_t(s.atomCount());
    // Up to 16 bytes of the name are copied, so a uuid keeps all 16.
    std::memcpy(r.name.data(), name.data(), std::min<size_t>(name.size(), 16));
    r.containerKind = kind;
    r.atomClass = atomClass;
    r.length = length;
    r.versionFlags = versionFlags;
    r.packedLanguage = language;
    r.level = level;
    const int atom = r.atomNumber;
    s.atoms.push_back(std::move(r));
    // When `after` is out of range or removed, the record exists but is left out of the tree and
    // the chain.
    if (!valid(s, after) || s.atoms[after].removed()) return atom;
    // Right after `after` in file order at `level`: its first child one level below it, else
    // the sibling after its ancestor at that level.
    if (level > s.atoms[after].level) {
        // One level deeper than `after`: it becomes after's first child, right after it in file
        // order.
        attach(s, atom, after, 0);
    } else {
        // Climbs from `after` to its ancestor at `level` (or the top) and goes just after that
        // ancestor among its siblings: with `after` a level-4 atom inside moov and level 1, it
        // lands right after moov.
        int sibling = after;
        while (s.atoms[sibling].level > level && s.atoms[sibling].parent >= 0) sibling = s.atoms[sibling].parent;
        attach(s, atom, s.atoms[sibling].parent, index_among_siblings(s, sibling) + 1);
    }
    relink(s);
    return atom;
}

void clear_table(ToolState& s)
{
    s.atoms.clear();
    s.fileLevel.clear();
}

// Atoms must arrive in file order (pre-order): the new one is chained after the last record and
// appended to its parent's children, so chain and tree agree without relink. Its level stays as
// given in r.
bool append_scanned_atom(ToolState& s, AtomRecord r, int parent)
{
    if (!table_has_room(s)) return false;
    r.atomNumber = int32_t(s.atomCount());
    r.parent = parent;
    r.next = 0;
    if (!s.atoms.empty()) s.atoms.back().next = r.atomNumber;
    siblings_of(s, parent).push_back(r.atomNumber);
    s.atoms.push_back(std::move(r));
    return true;
}

int find_atom(ToolState& s, std::string_view path, const FindOptions& o)
{
    if (s.atoms.empty()) return -1;
    std::vector<Component> parts = parse_path(path, o.atomClass);
    int previous = -1;     // atom of the previous component
    // The search starts after atom 0, which heads the chain and never matches.
    int searchFrom = next_of(s, 0);
    bool uuidSeen = false;
    for (size_t k = 0; k < parts.size(); ++k) {
        const Component& c = parts[k];
        const uint8_t level = uint8_t(k + 1);
        const bool last = k + 1 == parts.size();
        uuidSeen = uuidSeen || c.uuid;
        // Class filter: every component from a uuid on must be a uuid box; a ":[" component or a
        // last plain name uses o.atomClass, and when that is kAnyBox a plain name takes the class
        // the known-atom table gives it under its parent.
        uint8_t wanted = kAnyBox;
        if (uuidSeen) {
            wanted = kUuidBox;
        } else if (c.byText || (last && c.name.size() == 4)) {
            wanted = o.atomClass;
            if (wanted == kAnyBox && !c.byText) {
                std::string parent = previous < 0 ? std::string(kFileLevel) : std::string(s.atoms[previous].type());
                wanted = known_atom(known_atom_row(c.name, parent, previous < 0 ? "" : atom_path(s, previous))).atomClass;
            }
        }
        int found = -1, matches = 0;
        for (int a = searchFrom, steps = 0; a >= 0 && steps < s.atomCount(); a = next_of(s, a), ++steps) {
            const AtomRecord& r = s.atoms[a];
            // Dropping below the level ends the parent's subtree, except for ":[" components,
            // which keep scanning further on.
            if (r.level < level && !c.byText) break;
            if (r.level != level) continue;
            bool match;
            // A uuid atom with uuidStyle 0 is matched on its 4-byte name alone unless the
            // component is a uuid.
            if (r.atomClass == kUuidBox && r.uuidStyle == 0 && !c.uuid) {
                match = name_equals(r, c.name, false);
            } else {
                match = name_equals(r, c.name, o.fullUuids || c.uuid) && (wanted == kAnyBox || r.atomClass == wanted);
                if (match && wanted == kPackedLanguageBox)
                    match = o.language == kAnyLanguage || r.packedLanguage == o.language;
                if (match && c.byText) {
                    match = r.reverseDnsName == c.text;
                    // With a domain, the atom just before the named one in file order must carry
                    // that reverseDnsDomain.
                    if (match && o.domain) {
                        int before = predecessor(s, a);
                        match = before >= 0 && s.atoms[before].reverseDnsDomain == *o.domain;
                    }
                }
            }
            // Counts matches up to the index-th: "trak[2]" skips the first trak.
            if (match && ++matches == c.index) {
                found = a;
                break;
            }
        }
        if (found < 0) {
            if (!o.create) return -1;
            int after;
            // A missing top-level atom is created only as the last component, after the subtree of
            // the first level-1 moov, or at the end of the chain when there is no moov.
            if (previous < 0) {
                if (!last) return -1;
                int moov = -1;
                for (int a : list_order(s))
                    if (s.atoms[a].level == 1 && s.atoms[a].is("moov")) { moov = a; break; }
                std::vector<int> order = list_order(s);
                after = moov >= 0 ? last_descendant(s, moov) : order.back();
            } else {
                after = last_descendant(s, previous);
                // A list that ends in its zero terminator keeps it last.
                if (after != previous && s.atoms[after].zeroTerminator) after = predecessor(s, after);
                // A packed-language box goes after the last child of the same name, keeping its
                // language variants together.
                if (wanted == kPackedLanguageBox) {
                    int sameName = -1;
                    for (int n = 1, child; (child = nth_child_named(s, previous, c.name, n)) >= 0; ++n) sameName = child;
                    if (sameName >= 0) after = last_descendant(s, sameName);
                }
            }
            std::string parent = previous < 0 ? std::string(kFileLevel) : std::string(s.atoms[previous].type());
            const KnownAtom& row = known_atom(known_atom_row(c.name, parent, previous < 0 ? "" : atom_path(s, previous)));
            uint8_t kind = row.containerKind, cls = row.atomClass;
            if (c.uuid) {
                kind = kLeaf;
                cls = kUuidBox;
            }
            // Created with length 8 at the component's level, so later components can be created
            // inside it.
            found = create_child_atom(s, c.name, kind, cls, 8, 0, o.language, level, after);
            if (found < 0) return -1;
            if (c.uuid) s.atoms[found].uuidStyle = 2;
            if (c.byText) s.atoms[found].reverseDnsName = c.text;
        }
        previous = found;
        // The next component is searched from just after the atom found.
        searchFrom = next_of(s, found);
    }
    return previous;
}

void remove_atom(ToolState& s, int atom, int linkTarget)
{
    // Atom 0 and out-of-range indexes are ignored; linkTarget 0 means up to the end of the chain.
    if (atom <= 0 || atom >= s.atomCount() || linkTarget < 0 || linkTarget >= s.atomCount()) return;
    // Times are marked while the atom is still linked, so its track and the movie header can be
    // reached.
    mark_modified_time(s, atom);
    // An atom no longer in the chain is left alone.
    if (predecessor(s, atom) < 0) return;
    // The atoms from `atom` up to `linkTarget` in file order go; a child of one of them that
    // stays takes its place.
    const std::vector<int> order = list_order(s);
    const auto from = std::find(order.begin(), order.end(), atom);
    auto to = linkTarget == 0 ? order.end() : std::find(from, order.end(), linkTarget);
    if (to == order.end() && linkTarget != 0) // a target not after it: the atom and its descendants
        to = std::find(from, order.end(), last_descendant(s, atom)) + 1;
    std::vector<int> parents;
    // Each atom in the range is blanked (name zeroed, atomNumber -1); the parents that survive are
    // collected so their lists can be rebuilt.
    for (auto a = from; a != to; ++a) {
        AtomRecord& r = s.atoms[size_t(*a)];
        std::memset(r.name.data(), 0, 4);
        r.atomNumber = -1;
        if (r.parent < 0 || !s.atoms[size_t(r.parent)].removed()) parents.push_back(r.parent);
    }
    // keep puts a surviving atom into the list and replaces a removed one, recursively, by its
    // surviving children: removing udta alone (range up to its first child) lifts udta's children
    // into its parent at udta's place.
    std::function<void(int, std::vector<int32_t>&)> keep = [&](int a, std::vector<int32_t>& into) {
        if (!s.atoms[size_t(a)].removed()) {
            into.push_back(a);
            return;
        }
        for (int c : s.atoms[size_t(a)].children) keep(c, into);
    };
    // Sorting and dropping duplicates rebuilds each parent's list once.
    std::sort(parents.begin(), parents.end());
    parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
    for (int parent : parents) {
        std::vector<int32_t> kept;
        for (int c : siblings_of(s, parent)) keep(c, kept);
        // Promoted children take the surviving parent.
        for (int c : kept) s.atoms[size_t(c)].parent = parent;
        siblings_of(s, parent) = std::move(kept);
    }
    // Links of removed atoms are cleared so no tree walk reaches them.
    for (auto a = from; a != to; ++a) {
        AtomRecord& r = s.atoms[size_t(*a)];
        r.next = -1;
        r.parent = -1;
        r.children.clear();
    }
    relink(s);
}

namespace {
} // namespace

int after_descendants(const ToolState& s, int atom)
{
    // The atom after the subtree in file order, or 0 when the subtree ends the chain.
    const int n = s.atoms[size_t(last_descendant(s, atom))].next;
    return n < 0 ? 0 : n;
}

void remove_atom_by_path(ToolState& s, std::string_view path, uint8_t atomClass, uint16_t language,
    const std::optional<std::string>& domain)
{
    FindOptions o;
    o.atomClass = atomClass;
    o.language = language;
    o.fullUuids = atomClass == kUuidBox;
    o.domain = domain;
    int atom = find_atom(s, path, o);
    // Nothing found, or atom 0, removes nothing and leaves s.modified as it was.
    if (atom <= 0) return;
    s.modified = true;
    AtomRecord& r = s.atoms[atom];
    int target = atom;
    bool alone = false;
    // Uuid, packed-language and untyped atoms go alone; their children, if any, move up.
    if (r.atomClass == kUuidBox || r.atomClass == kPackedLanguageBox || r.atomClass == kAnyBox) {
        alone = true;
    } else if (r.is("name") && !r.reverseDnsName.empty() && path.find(":[") != std::string_view::npos) {
        target = parent_atom(s, atom);
    } else if (r.is("data") && r.level == 6) {
        target = parent_atom(s, atom);
    } else if (r.containerKind == kLeaf && language == 1) {
        alone = true;
    }
    if (target <= 0) return;
    int link = alone ? (s.atoms[target].next < 0 ? 0 : s.atoms[target].next) : after_descendants(s, target);
    remove_atom(s, target, link);
}

void remove_padding_atoms(ToolState& s, int level)
{
    s.modified = true;
    // Level -1 removes every free and skip atom and records s.paddingRemoved; level 0 keeps only
    // top-level padding between moov and mdat; a positive level removes padding at levels up to
    // it.
    if (level == -1) s.paddingRemoved = true;
    bool afterMoov = false, afterMdat = false;
    // The order is a copy taken before any removal, and r.next is read while the atom is still
    // linked.
    for (int a : list_order(s)) {
        const AtomRecord& r = s.atoms[size_t(a)];
        if (r.level == 1 && r.is("moov")) afterMoov = true;
        if (r.level == 1 && r.is("mdat")) afterMdat = true;
        if (!is_padding(r)) continue;
        const bool between = r.level == 1 && afterMoov && !afterMdat;
        if (level == -1 || (level == 0 && !between) || (level > 0 && r.level <= level))
            remove_atom(s, a, r.next < 0 ? 0 : r.next);
    }
}

void move_atom(ToolState& s, int atom, int target)
{
    if (atom <= 0 || target < 0 || atom == target || !valid(s, atom) || !valid(s, target)) return;
    // Removed atoms, and moves into the atom's own subtree, are refused.
    if (s.atoms[atom].removed() || s.atoms[target].removed()) return;
    for (int a = target; a >= 0; a = s.atoms[a].parent)
        if (a == atom) return; // not into itself
    auto isBranch = [&](int a) { return s.atoms[a].containerKind <= kDataContainer; };
    // When atom and target are both of a kind up to kDataContainer, atom goes right after target;
    // otherwise right before it, as target's sibling either way.
    const bool before = !isBranch(atom) || !isBranch(target);
    detach(s, atom);
    attach(s, atom, s.atoms[target].parent, index_among_siblings(s, target) + (before ? 0 : 1));
    relink(s);
}

void move_to_end(ToolState& s, int atom, int container)
{
    if (atom <= 0 || !valid(s, atom) || !valid(s, container) || atom == container) return;
    // atom becomes container's last child; a move into its own subtree is refused.
    for (int a = container; a >= 0; a = s.atoms[a].parent)
        if (a == atom) return;
    detach(s, atom);
    attach(s, atom, container, s.atoms[container].children.size());
    relink(s);
}

void mark_modified_time(ToolState& s, int atom)
{
    if (!valid(s, atom)) return;
    // Climbs to the level-2 ancestor; for a trak, its first tkhd is marked with kFlagMark.
    int a = atom;
    while (a >= 0 && s.atoms[a].level > 2) a = parent_atom(s, a);
    if (a >= 0 && s.atoms[a].level == 2 && s.atoms[a].is("trak")) {
        int tkhd = nth_child_named(s, a, "tkhd", 1);
        if (tkhd >= 0) s.atoms[tkhd].ancillary = kFlagMark;
    }
    // The movie header is looked up once, cached in s.mvhdAtom, and marked on every call where it
    // exists.
    if (s.mvhdAtom < 0) s.mvhdAtom = find_atom(s, "moov.mvhd", FindOptions{});
    if (s.mvhdAtom >= 0) s.atoms[s.mvhdAtom].ancillary = kFlagMark;
}

} // namespace vorn::mp4_tool
