/*
 * Puts UTF-8 text into canonical decomposition order. Each decoded character is expanded either by
 * the Hangul syllable arithmetic or by a lookup in the sorted decomposition table, and every
 * resulting character is tagged with its combining class from a sorted range table. Each run of
 * nonzero-class marks is then stably sorted by class, and the characters are encoded back to
 * UTF-8.
 */
#include "platform/foundation/UnicodeNormal.h"

#include "platform/foundation/TextEncoding.h"
#include "platform/foundation/UnicodeNormalTables.h"

#include <algorithm>
#include <vector>

namespace platform::text {

namespace {

namespace u = unicode;

// Hangul syllables decompose by rule into two or three jamo.
constexpr char32_t kSyllableBase = 0xAC00, kLeadBase = 0x1100, kVowelBase = 0x1161, kTrailBase = 0x11A7;
// 19 × 21 × 28 gives 11172 syllables, so the rule covers 0xAC00 through 0xD7A3.
constexpr char32_t kVowelCount = 21, kTrailCount = 28, kSyllableCount = 19 * kVowelCount * kTrailCount;

int combiningClass(char32_t c)
{
    const u::CombiningClass* end = u::kCombiningClasses + u::kCombiningClassCount;
    const u::CombiningClass* at =
        std::upper_bound(u::kCombiningClasses, end, c, [](char32_t v, const u::CombiningClass& r) { return v < r.first; });
    // upper_bound finds the first range starting after c, so only the range before it can hold c,
    // and only if c is not past its last; otherwise the class is 0.
    return at != u::kCombiningClasses && c <= std::prev(at)->last ? std::prev(at)->value : 0;
}

// A character with its canonical combining class.
struct Mark {
    char32_t c;
    int combining;
};

void decompose(char32_t c, std::vector<Mark>& out)
{
    if (c >= kSyllableBase && c < kSyllableBase + kSyllableCount) {
        const char32_t s = c - kSyllableBase;
        // For 0xAC01, s is 1: the lead is 0x1100 + 1 / 588 = 0x1100, the vowel is 0x1161 + (1 %
        // 588) / 28 = 0x1161, and the trail is 0x11A7 + 1 = 0x11A8.
        out.push_back({kLeadBase + s / (kVowelCount * kTrailCount), 0});
        out.push_back({kVowelBase + (s % (kVowelCount * kTrailCount)) / kTrailCount, 0});
        if (s % kTrailCount != 0)
            out.push_back({kTrailBase + s % kTrailCount, 0});
        return;
    }
    const u::Decomposition* end = u::kDecompositions + u::kDecompositionCount;
    const u::Decomposition* at = std::lower_bound(u::kDecompositions, end, c, [](const u::Decomposition& d, char32_t v) { return d.c < v; });
    // A character missing from the table is its own decomposition; table entries are already full
    // decompositions, so their parts are not expanded again.
    if (at == end || at->c != c) {
        out.push_back({c, combiningClass(c)});
        return;
    }
    for (std::size_t i = 0; i < at->length; ++i) {
        const char32_t part = u::kDecompositionPool[at->offset + i];
        out.push_back({part, combiningClass(part)});
    }
}

} // namespace

std::string canonicalDecomposition(std::string_view utf8)
{
    // The validity check lets the loop below rely on nonzero sequence lengths, so it always
    // advances.
    if (!isValidUtf8(utf8))
        return std::string(utf8);
    std::vector<Mark> marks;
    marks.reserve(utf8.size());
    char32_t c = 0;
    for (std::size_t i = 0, length = 0; i < utf8.size(); i += length) {
        length = utf8SequenceAt(utf8, i, c);
        decompose(c, marks);
    }
    // Each run of combining marks in the order of their classes, equal classes as they came.
    for (auto run = marks.begin(); run != marks.end();) {
        if (run->combining == 0) {
            ++run;
            continue;
        }
        const auto end = std::find_if(run, marks.end(), [](const Mark& m) { return m.combining == 0; });
        // A stable sort is needed because marks of the same class must keep their written order.
        std::stable_sort(run, end, [](const Mark& a, const Mark& b) { return a.combining < b.combining; });
        run = end;
    }
    std::string out;
    out.reserve(utf8.size() + utf8.size() / 2);
    for (const Mark& m : marks)
        appendUtf8(out, m.c);
    return out;
}

} // namespace platform::text
