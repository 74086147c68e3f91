#include "platform/foundation/UndeclaredText.h"

#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace text = platform::text;
using text::CodePage;

namespace {

// The locale the decoder sees, for the scope (LC_ALL decides; the others are cleared).
struct ScopedLocale {
    explicit ScopedLocale(const char* locale)
        : all("LC_ALL", locale ? std::optional<std::string>(locale) : std::nullopt)
    {
    }
    vorn::test::ScopedEnv all, ctype{"LC_CTYPE", std::nullopt}, lang{"LANG", std::nullopt};
};

} // namespace

// Bytes that name no encoding, in a locale that names no code page: UTF-8 stays; each code page
// where its reading is plainly that script; accented Latin letters, which also form valid
// Cyrillic, Chinese, Korean or Japanese bytes, stay Latin.
TEST(UndeclaredText, ReadsEachCodePageAsItsScript)
{
    const ScopedLocale locale("C.UTF-8");
    const struct {
        const char* what;
        std::string bytes, text;
        std::optional<CodePage> page;
    } cases[] = {
        {"ASCII", "Plain title", "Plain title", std::nullopt},
        {"UTF-8", "Can\xc3\xa7\xc3\xa3o", "Canção", std::nullopt},
        {"Portuguese", "Can\xe7\xe3o do Mar", "Canção do Mar", CodePage::Windows1252},
        {"Portuguese, capitals", "CAN\xc7\xc3O", "CANÇÃO", CodePage::Windows1252},
        {"German", "Gr\xf6\xdf" "e", "Größe", CodePage::Windows1252},
        {"German, sharp s last", "S\xfc\xdf", "Süß", CodePage::Windows1252},
        {"German, double name", "M\xfcller-L\xfc" "denscheidt", "Müller-Lüdenscheidt", CodePage::Windows1252},
        {"French", "Cr\xe9\xe9" "e", "Créée", CodePage::Windows1252},
        {"Icelandic", "J\xf3ga", "Jóga", CodePage::Windows1252},
        {"Spanish", "A\xf1o Nuevo", "Año Nuevo", CodePage::Windows1252},
        {"Polish", "Za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9 ja\x9f\xf1", "Zażółć gęślą jaźń", CodePage::Windows1250},
        {"Czech", "P\xf8\xedli\x9a \x9elu\x9dou\xe8k\xfd k\xf9\xf2", "Příliš žluťoučký kůň", CodePage::Windows1250},
        {"Russian", "\xc3\xf0\xf3\xef\xef\xe0 \xea\xf0\xee\xe2\xe8", "Группа крови", CodePage::Windows1251},
        {"Russian, one word", "\xca\xe8\xed\xee", "Кино", CodePage::Windows1251},
        {"Russian, capitals", "\xc4\xc4\xd2", "ДДТ", CodePage::Windows1251},
        {"Ukrainian", "\xce\xea\xe5\xe0\xed \xc5\xeb\xfc\xe7\xe8", "Океан Ельзи", CodePage::Windows1251},
        {"Simplified Chinese", "\xd6\xd0\xce\xc4\xb8\xe8\xc7\xfa", "中文歌曲", CodePage::Gbk},
        {"Simplified Chinese, name and title", "\xd6\xdc\xbd\xdc\xc2\xd7 - \xc6\xdf\xc0\xef\xcf\xe3", "周杰伦 - 七里香", CodePage::Gbk},
        {"Simplified Chinese, two letters", "\xcd\xf5\xb7\xc6", "王菲", CodePage::Gbk},
        {"Traditional Chinese", "\xa4\xa4\xa4\xe5\xbaq\xa6\xb1", "中文歌曲", CodePage::Big5},
        {"Traditional Chinese, name and title", "\xa9P\xaaN\xad\xdb \xa4" "C\xa8\xbd\xad\xbb", "周杰倫 七里香", CodePage::Big5},
        {"Traditional Chinese, name", "\xbeH\xc4R\xa7g", "鄧麗君", CodePage::Big5},
        {"Korean", "\xbe\xc8\xb3\xe7", "안녕", CodePage::EucKr},
        {"Korean after Latin letters", "BTS\xc0\xc7 \xb3\xeb\xb7\xa1", "BTS의 노래", CodePage::EucKr},
        {"Korean, name and title", "\xbe\xc6\xc0\xcc\xc0\xaf - \xc1\xc1\xc0\xba \xb3\xaf", "아이유 - 좋은 날", CodePage::EucKr},
        {"Japanese, hiragana", "\x82\xb3\x82\xad\x82\xe7", "さくら", CodePage::ShiftJis},
        {"Japanese, kanji", "\x93\xfa\x96{\x8c\xea", "日本語", CodePage::ShiftJis},
        {"Japanese, kanji and digits", "\x8c\xf0\x8b\xbf\x8b\xc8\x91\xe6" "9\x94\xd4", "交響曲第9番", CodePage::ShiftJis},
        {"Japanese, backslash stays", "CD1\\\x93\xfa\x96{.wav", "CD1\\日本.wav", CodePage::ShiftJis},
        {"Japanese, name", "\x89" "F\x91\xbd\x93" "c\x83q\x83J\x83\x8b", "宇多田ヒカル", CodePage::ShiftJis},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const text::UndeclaredText read = text::readUndeclaredText(c.bytes);
        EXPECT_EQ(read.text, c.text);
        EXPECT_EQ(read.codePage, c.page);
        EXPECT_TRUE(read.told);
        EXPECT_EQ(text::decodeUndeclaredText(c.bytes), c.text);
    }
}

// Bytes whose readings in different scripts come close: the locale's code page decides when it
// is one of them; otherwise the decoder cannot tell and keeps every byte as its Windows-1252
// character, guessing no script.
TEST(UndeclaredText, CloseReadingsFollowTheLocaleOrCannotBeTold)
{
    const std::string aLaCarte = "\xc0 la carte";          // À, or the Cyrillic А
    const std::string quotes = "\x93Hi\x94 \x80" "5";      // “Hi” €5: no letter beyond ASCII
    const std::string hungarian = "\xd5rz\xf5";            // Őrző in 1250, Õrzõ in 1252
    const struct {
        const char* what;
        const char* locale;
        std::string bytes, text;
        std::optional<CodePage> page;
        bool told;
    } cases[] = {
        {"Latin or Cyrillic, no locale", "C", aLaCarte, "À la carte", std::nullopt, false},
        {"Latin or Cyrillic, Russian locale", "ru_RU.UTF-8", aLaCarte, "А la carte", CodePage::Windows1251, true},
        {"symbols only", "C", quotes, "“Hi” €5", std::nullopt, false},
        {"two Latin pages, no locale", "C", hungarian, "Õrzõ", CodePage::Windows1252, true},
        {"two Latin pages, Hungarian locale", "hu_HU.UTF-8", hungarian, "Őrző", CodePage::Windows1250, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedLocale locale(c.locale);
        const text::UndeclaredText read = text::readUndeclaredText(c.bytes);
        EXPECT_EQ(read.text, c.text);
        EXPECT_EQ(read.codePage, c.page);
        EXPECT_EQ(read.told, c.told);
    }
}

TEST(UndeclaredText, LocaleCodePages)
{
    const std::pair<const char*, std::optional<CodePage>> cases[] = {
        {"ru_RU.UTF-8", CodePage::Windows1251}, {"uk_UA", CodePage::Windows1251},   {"pl_PL.UTF-8", CodePage::Windows1250},
        {"cs_CZ.UTF-8", CodePage::Windows1250}, {"zh_CN.UTF-8", CodePage::Gbk},     {"zh_TW.UTF-8", CodePage::Big5},
        {"zh_HK.UTF-8", CodePage::Big5},        {"ko_KR.UTF-8", CodePage::EucKr},   {"ja_JP.UTF-8", CodePage::ShiftJis},
        {"en_US.UTF-8", std::nullopt},          {"C", std::nullopt},                {nullptr, std::nullopt},
    };
    for (const auto& [name, page] : cases) {
        const ScopedLocale locale(name);
        EXPECT_EQ(text::localeCodePage(), page) << (name ? name : "(none)");
    }
}

// Evidence outside the bytes outranks the scores: of two Latin readings the one whose name
// exists wins; without any confirmed fact the scores decide.
TEST(UndeclaredText, EvidenceDecides)
{
    const ScopedLocale locale("C");
    const std::string dvorak = "Dvo\xf8\xe1k.flac"; // Dvořák in 1250, Dvoøák in 1252
    const auto onDisk = [](const std::string& name) { return [name](const std::string& text) { return text == name ? 1 : 0; }; };
    EXPECT_EQ(text::readUndeclaredText(dvorak, onDisk("Dvořák.flac")).text, "Dvořák.flac");
    EXPECT_EQ(text::readUndeclaredText(dvorak, onDisk("Dvořák.flac")).codePage, CodePage::Windows1250);
    EXPECT_EQ(text::readUndeclaredText(dvorak, onDisk("other.flac")).text, "Dvoøák.flac");
    EXPECT_EQ(text::readUndeclaredText(dvorak).text, "Dvoøák.flac");
}
