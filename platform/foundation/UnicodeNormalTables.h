#pragma once

#include <cstddef>
#include <cstdint>

// The Unicode data the normal form needs (UnicodeNormalTables.cpp, written by
// scripts/unicode-tables.py), each table sorted by code point.
namespace platform::text::unicode {

// A character's full canonical decomposition: `length` characters of kDecompositionPool from
// `offset`. Hangul syllables decompose by rule and are not listed.
struct Decomposition {
    char32_t c;
    std::uint16_t offset;
    std::uint8_t length;
};
extern const char32_t kDecompositionPool[];
extern const Decomposition kDecompositions[];
extern const std::size_t kDecompositionCount;

// The canonical combining class of the characters first to last (those of class 0 are not listed).
struct CombiningClass {
    char32_t first, last;
    std::uint8_t value;
};
extern const CombiningClass kCombiningClasses[];
extern const std::size_t kCombiningClassCount;

} // namespace platform::text::unicode
