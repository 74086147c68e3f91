#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text whose bytes name no encoding (ID3 encoding 0 and ID3v1 texts, CUE sheets, playlist files,
// RIFF INFO values, file names from elsewhere), read by one decoder for the whole program.
//
// Bytes that are UTF-8 are UTF-8. Otherwise every candidate code page that converts them is
// scored on what its reading looks like: letters of its script count for it (the most frequent
// characters of a language more, rare ones less), symbols inside words, script letters glued
// inside Latin words, case changes inside Cyrillic words and runs of accented letters that no
// Latin word has count against it. The best reading wins when it stands clear of the others;
// when readings of different scripts come close, the user's locale's code page decides if it is
// one of them, else the decoder cannot tell. Outside evidence (the names a sheet gives that
// exist beside it) outranks the scores.
namespace platform::text {

enum class CodePage {
    Windows1251,  // Cyrillic
    Windows1250,  // Central European
    Gbk,          // Simplified Chinese
    Big5,         // Traditional Chinese
    EucKr,        // Korean
    ShiftJis,     // Japanese (code page 932)
    Windows1252,  // Western European
};

// The name iconv knows the code page by.
const char* iconvName(CodePage page);

// The code page of the user's locale (the language of LC_ALL, else LC_CTYPE, else LANG):
// Russian, Ukrainian, Belarusian, Bulgarian, Serbian and Macedonian 1251; Polish, Czech, Slovak,
// Hungarian, Slovenian, Croatian, Bosnian and Romanian 1250; Chinese GBK, or Big5 in Taiwan,
// Hong Kong and Macau; Korean EUC-KR; Japanese Shift-JIS; nullopt for any other.
std::optional<CodePage> localeCodePage();

// One candidate's reading of the bytes.
struct UndeclaredReading {
    CodePage codePage;
    std::string text;  // UTF-8
    double score = 0;  // per byte beyond ASCII: about 1 for plain text of the script, below 0 for none
};
// Every candidate that converts the bytes (none beyond ASCII: none), best first.
std::vector<UndeclaredReading> undeclaredReadings(std::string_view bytes);

struct UndeclaredText {
    std::string text;  // UTF-8
    // The code page the bytes were read in; nullopt when they are UTF-8 (ASCII included), and
    // when the decoder cannot tell: the text is then their Windows-1252 reading, which keeps
    // every byte as a character and guesses no script.
    std::optional<CodePage> codePage;
    bool told = true;  // false: cannot tell
};
// How many facts outside the bytes confirm a reading (its UTF-8 text), e.g. the file names it
// gives that exist. Where readings differ in it, the best-scored of those with the most
// confirmed facts wins, whatever the scores.
using ReadingEvidence = std::function<int(const std::string& text)>;
UndeclaredText readUndeclaredText(std::string_view bytes, const ReadingEvidence& evidence = {});

// The bytes read in the code page; nullopt when they do not convert or give a control or
// private-use character.
std::optional<std::string> readInCodePage(std::string_view bytes, CodePage page);

// The text of readUndeclaredText without evidence.
std::string decodeUndeclaredText(std::string_view bytes);

} // namespace platform::text
