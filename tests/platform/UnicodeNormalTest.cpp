/*
 * Checks canonicalDecomposition against a table of UTF-8 inputs and their decomposed forms.
 * Precomposed letters split into a base and its marks, and Hangul syllables split into jamo. Marks
 * are put in canonical order and singleton mappings are applied. Text already decomposed or plain
 * ASCII is left alone, and bytes that are not UTF-8 come back unchanged.
 */
#include "platform/foundation/UnicodeNormal.h"

#include <gtest/gtest.h>

// Expected forms as an independent normaliser gives them.
TEST(UnicodeNormal, CanonicalDecomposition)
{
    const struct {
        const char* what;
        std::string text, decomposed;
    } cases[] = {
        {"composed é", "Caf\xc3\xa9", "Cafe\xcc\x81"},
        {"precomposed with two marks", "\xe1\xbb\x87", "e\xcc\xa3\xcc\x82"},
        {"Vietnamese", "Ti\xe1\xba\xbfng Vi\xe1\xbb\x87t", "Tie\xcc\x82\xcc\x81ng Vie\xcc\xa3\xcc\x82t"},
        {"Hangul syllable with trailing consonant", "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4",
         "\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab\xe1\x84\x80\xe1\x85\xae\xe1\x86\xa8\xe1\x84\x8b\xe1\x85\xa5"},
        {"Hangul without trailing", "\xea\xb0\x80", "\xe1\x84\x80\xe1\x85\xa1"},
        {"marks out of canonical order", "a\xcc\x81\xcc\xa3", "a\xcc\xa3\xcc\x81"},
        {"already decomposed", "Cafe\xcc\x81", "Cafe\xcc\x81"},
        {"CJK compatibility ideograph", "\xef\xa4\x80", "\xe8\xb1\x88"},
        {"Angstrom sign", "\xe2\x84\xab", "A\xcc\x8a"},
        {"Greek with dialytika and tonos", "\xce\x90", "\xce\xb9\xcc\x88\xcc\x81"},
        {"ASCII", "plain.wav", "plain.wav"},
        {"Japanese voiced kana", "\xe3\x82\xac", "\xe3\x82\xab\xe3\x82\x99"},
        {"not UTF-8: kept", "Caf\xe9", "Caf\xe9"},
    };
    // Each case name is streamed into the failure message, so a mismatch names its case.
    for (const auto& c : cases)
        EXPECT_EQ(platform::text::canonicalDecomposition(c.text), c.decomposed) << c.what;
}
