#include "platform/foundation/UndeclaredText.h"

#include "platform/foundation/TextEncoding.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

namespace platform::text {

namespace {

// The characters a language writes most (everyday words and what song and album titles use),
// each text in UTF-8. A reading that hits them is that language; random bytes read in the code
// page rarely do.
constexpr std::string_view kSimplifiedChinese =
    "的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之过家学对可她里后小么心多天而能好都"
    "然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公同三已老从动两长知民样现分将外但身些与高意进把法此实回"
    "二理美点月明其种声全工己话儿者向情部正名定女问力机给等几很业最间新什打便位因重被走电四第门相次东政海口使教西再平真听世气"
    "信北少关并内加化由却代军产入先山五太水万市眼体别处总才场师书比住员九笑性通目华报立马命张活难神数件安表原车白应路期叫死常"
    "提感金何更反合放做系计或司利受光王果亲界及今京务制解各任至清物台象记边共风战干接它许八特觉望直服毛林题建南度统色字请交爱"
    "让认算论百吃义科怎元社术结六功指思非流每青管夫连远资队跟带花快条院变联言权往展该领传近留红治决周保达办运武半候七必城父强"
    "步完革深区即求品士转量空甚众技轻程告江语英基派满式李息写呢识极令黄德收脸钱倒未持取设始版双历越史商千片容研像找友孩站广改"
    "形早房音火际则首单据影失拿网香似斯专石若兵弟谁校读志飞观争包组造落视喜离虽坐集编宝谈拉黑且随格尽讲布微怕母调局根曾准团"
    "段终乐切级克精哪官示冷歌曲唱夜梦雨春秋冬雪星泪恋吻谣静温柔伤痛辑演奏响琴舞蹈忘记等待永远回忆寂寞幸福朋友故乡妈姑娘"
    // Family names and the letters of names most often given.
    "杰伦菲邓丽君刘陈杨赵吴孙徐朱胡郭罗郑梁谢宋唐韩冯曹彭萧田董袁潘蒋蔡余杜叶苏魏吕丁沈姚卢姜崔钟谭陆汪范贾夏韦邹孟熊秦邱"
    "尹薛雷侯龙陶黎贺顾郝龚邵严戴莫孔汤伟芳娜敏静秀英华慧玲燕霞峰磊军洋勇艳杰涛明超辉";
constexpr std::string_view kTraditionalChinese =
    "的一是不了人我在有他這中大來上國個到說們為子和你地出道也時年得就那要下以生會自著去之過家學對可她裡後小麼心多天而能好都"
    "然沒日於起還發成事只作當想看文無開手十用主行方又如前所本見經頭面公同三已老從動兩長知民樣現分將外但身些與高意進把法此實回"
    "二理美點月明其種聲全工己話兒者向情部正名定女問力機給等幾很業最間新什打便位因重被走電四第門相次東政海口使教西再平真聽世氣"
    "信北少關並內加化由卻代軍產入先山五太水萬市眼體別處總才場師書比住員九笑性通目華報立馬命張活難神數件安表原車白應路期叫死常"
    "提感金何更反合放做系計或司利受光王果親界及今京務制解各任至清物台象記邊共風戰乾接它許八特覺望直服毛林題建南度統色字請交愛"
    "讓認算論百吃義科怎元社術結六功指思非流每青管夫連遠資隊跟帶花快條院變聯言權往展該領傳近留紅治決周保達辦運武半候七必城父強"
    "步完革深區即求品士轉量空甚眾技輕程告江語英基派滿式李息寫呢識極令黃德收臉錢倒未持取設始版雙歷越史商千片容研像找友孩站廣改"
    "形早房音火際則首單據影失拿網香似斯專石若兵弟誰校讀志飛觀爭包組造落視喜離雖坐集編寶談拉黑且隨格盡講布微怕母調局根曾準團"
    "段終樂切級克精哪官示冷歌曲唱夜夢雨春秋冬雪星淚戀吻謠靜溫柔傷痛輯演奏響琴舞蹈忘記等待永遠回憶寂寞幸福朋友故鄉媽姑娘"
    // Family names and the letters of names most often given.
    "杰倫菲鄧麗君劉陳楊趙吳孫徐朱胡郭羅鄭梁謝宋唐韓馮曹彭蕭田董袁潘蔣蔡余杜葉蘇魏呂丁沈姚盧姜崔鍾譚陸汪范賈夏韋鄒孟熊秦邱"
    "尹薛雷侯龍陶黎賀顧郝龔邵嚴戴莫孔湯偉芳娜敏靜秀英華慧玲燕霞峰磊軍洋勇艷傑濤明超輝";
constexpr std::string_view kKorean =
    "이다의는에하고을가지기로한서사대리인자도를나어아수정일시해게적부없상주거그전제들구보소면성만장여요국경동라우원내러와과생조"
    "마있것오공모세비관학신문중연미물간위말살랑노래너밤별꿈음눈바람늘안녕행복날당신추억하루세상친구엄빠늘처럼까지부터둘셋봄름을"
    "겨울꽃달빛새벽침저녁길집창손발얼굴입술소웃울슬픔쁨외로움그리움약속백첫키스줘싶좋미안마워잘영원함께혼곡집앨범버전님씨"
    "은유네데니까야돼뭐왜떻께히든던며려렇넌널난낮못몰몸무뭔믿밖반받밝방배번벌법변병본봐분불붉빛빠뿐삶새색선설섬속송쇼숨쉬"
    "슈습승식실싫심싸써악않알앞애약양언엄엇었엔역열염옆예온올완왔욕용운움워월으응익읽잃임잊작잔잠재절점져족졸좀종죠죽준줄"
    "쥐즈즐진질짓짜째쪽찌차착찬참찾채책천청체초축춤춰치칠카커컨케코크큰타탈태터테토통투트특틀티파판팔편평포표푸품프플피필"
    "할합항했향허헤현혀형호혹홀화확환활황회후휘흐흔흘희흰힘";
// Kanji Japanese writes much beyond the Chinese lists.
constexpr std::string_view kJapanese = "私僕君恋夢空桜声涙駅様達曲番響楽歌";

class CharacterSet {
public:
    explicit CharacterSet(std::initializer_list<std::string_view> texts)
    {
        for (const std::string_view text : texts) {
            char32_t c = 0;
            for (std::size_t i = 0, length = 0; i < text.size(); i += length) {
                length = utf8SequenceAt(text, i, c);
                characters_.push_back(c);
            }
        }
        std::sort(characters_.begin(), characters_.end());
    }
    bool has(char32_t c) const { return std::binary_search(characters_.begin(), characters_.end(), c); }

private:
    std::u32string characters_;
};

const CharacterSet& frequentIn(CodePage page)
{
    static const CharacterSet simplified{kSimplifiedChinese}, traditional{kTraditionalChinese}, korean{kKorean},
        japanese{kSimplifiedChinese, kTraditionalChinese, kJapanese};
    switch (page) {
    case CodePage::Big5:
        return traditional;
    case CodePage::EucKr:
        return korean;
    case CodePage::ShiftJis:
        return japanese;
    default:
        return simplified;
    }
}

constexpr std::array<CodePage, 7> kCandidates = {CodePage::Windows1251, CodePage::Windows1250, CodePage::Gbk, CodePage::Big5,
                                                 CodePage::EucKr, CodePage::ShiftJis, CodePage::Windows1252};

bool isLatinPage(CodePage page)
{
    return page == CodePage::Windows1250 || page == CodePage::Windows1252;
}

bool isMultiByte(CodePage page)
{
    return page == CodePage::Gbk || page == CodePage::Big5 || page == CodePage::EucKr || page == CodePage::ShiftJis;
}

bool isAsciiLetter(char32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isCyrillic(char32_t c)
{
    return c >= 0x400 && c <= 0x45F;
}

bool isCyrillicUpper(char32_t c)
{
    return c >= 0x400 && c <= 0x42F;
}

// Accented Latin letters of the code pages (the multiplication and division signs are none).
bool isLatinLetter(char32_t c)
{
    return c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7;
}

bool isUpperLatin(char32_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z';
    if (c >= 0xC0 && c <= 0xDE)
        return c != 0xD7;
    // Latin Extended-A pairs capitals with even values, but for a stretch in the middle.
    if (c >= 0x100 && c <= 0x17F)
        return (c >= 0x139 && c <= 0x148) || c == 0x179 || c == 0x17B || c == 0x17D ? c % 2 == 1 : c % 2 == 0 && c != 0x138;
    return false;
}

bool isLowerLatin(char32_t c)
{
    if (c < 0x80)
        return c >= 'a' && c <= 'z';
    return isLatinLetter(c) && !isUpperLatin(c);
}

bool isIdeograph(char32_t c)
{
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}

bool isKana(char32_t c)
{
    return (c >= 0x3041 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF);
}

bool isHangul(char32_t c)
{
    return c >= 0xAC00 && c <= 0xD7A3;
}

bool isPrivateUse(char32_t c)
{
    return (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000;
}

// One character of a reading and the bytes it came from.
struct Token {
    char32_t c = 0;
    unsigned char lead = 0;
    int bytes = 1;
};

// Bytes a character takes in the code page, from its first byte.
int characterBytes(CodePage page, unsigned char lead)
{
    if (lead < 0x80 || !isMultiByte(page))
        return 1;
    if (page == CodePage::ShiftJis && lead >= 0xA1 && lead <= 0xDF)
        return 1;  // half-width katakana
    return 2;
}

// The reading's characters beside their bytes; empty when the two do not pair up.
std::vector<Token> tokens(CodePage page, std::string_view bytes, std::string_view utf8)
{
    std::vector<Token> out;
    std::size_t at = 0;
    char32_t c = 0;
    for (std::size_t i = 0, length = 0; i < utf8.size(); i += length) {
        length = utf8SequenceAt(utf8, i, c);
        if (length == 0 || at >= bytes.size())
            return {};
        const auto lead = static_cast<unsigned char>(bytes[at]);
        const int n = characterBytes(page, lead);
        out.push_back({c, lead, n});
        at += static_cast<std::size_t>(n);
    }
    return at == bytes.size() ? out : std::vector<Token>{};
}

// What one character beyond ASCII is worth to a reading, per byte it takes.
enum class Kind { Frequent, Letter, Common, Rare, Symbol, Odd };

double weight(Kind kind)
{
    switch (kind) {
    case Kind::Frequent:
    case Kind::Letter:
        return 1.0;
    case Kind::Common:
        return 0.25;
    case Kind::Rare:
    case Kind::Symbol:
        return 0.0;
    case Kind::Odd:
        return -1.0;
    }
    return 0.0;
}

// Lead bytes of the characters each multi-byte code page holds as its everyday set: GB2312's
// first level, Big5's frequent characters, Shift-JIS's first-level kanji.
bool commonLead(CodePage page, unsigned char lead)
{
    switch (page) {
    case CodePage::Gbk:
        return lead >= 0xB0 && lead <= 0xD7;
    case CodePage::Big5:
        return lead >= 0xA4 && lead <= 0xC6;
    case CodePage::ShiftJis:
        return lead >= 0x88 && lead <= 0x98;
    default:
        return false;
    }
}

Kind kindOf(CodePage page, const Token& t)
{
    const char32_t c = t.c;
    switch (page) {
    case CodePage::Windows1251:
        if (isCyrillic(c)) {
            // Serbian and Macedonian letters and the short U stand on bytes that other scripts use most.
            const bool rare = (c >= 0x402 && c <= 0x40F && c != 0x404 && c != 0x406 && c != 0x407 && c != 0x401) ||
                              (c >= 0x452 && c <= 0x45F && c != 0x454 && c != 0x456 && c != 0x457 && c != 0x451);
            return rare ? Kind::Rare : Kind::Letter;
        }
        return c == 0x490 || c == 0x491 ? Kind::Letter : Kind::Symbol;
    case CodePage::Windows1250:
    case CodePage::Windows1252: {
        if (!isLatinLetter(c))
            return Kind::Symbol;
        // Letters only Icelandic, or no language of the page, writes.
        static constexpr std::u32string_view kRare1252 = U"ÐðÞþ";
        static constexpr std::u32string_view kRare1250 = U"ŔŕĹĺ";
        const std::u32string_view rare = page == CodePage::Windows1252 ? kRare1252 : kRare1250;
        return rare.find(c) != std::u32string_view::npos ? Kind::Rare : Kind::Letter;
    }
    default:
        break;
    }
    const bool frequent = frequentIn(page).has(c);
    if (page == CodePage::EucKr && isHangul(c))
        return frequent ? Kind::Frequent : Kind::Common;
    if (page == CodePage::ShiftJis && isKana(c))
        return Kind::Frequent;
    if (isIdeograph(c))
        return frequent ? Kind::Frequent : commonLead(page, t.lead) ? Kind::Common : Kind::Rare;
    // Punctuation and full-width forms.
    if ((c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF5E) || (c >= 0x2010 && c <= 0x203F) || c == 0xB7)
        return Kind::Symbol;
    return Kind::Odd;
}

bool isLetterKind(Kind kind)
{
    return kind == Kind::Frequent || kind == Kind::Letter || kind == Kind::Common || kind == Kind::Rare;
}

// The reading's score (see the header), summed over its characters.
double scoreOf(CodePage page, const std::vector<Token>& text)
{
    std::vector<Kind> kinds(text.size(), Kind::Symbol);
    double total = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i].c < 0x80)
            continue;
        kinds[i] = kindOf(page, text[i]);
        total += weight(kinds[i]) * text[i].bytes;
    }
    const auto letterAt = [&](std::size_t i) { return isAsciiLetter(text[i].c) || (text[i].c >= 0x80 && isLetterKind(kinds[i])); };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i].c < 0x80)
            continue;
        const bool afterLetter = i > 0 && letterAt(i - 1);
        const bool beforeLetter = i + 1 < text.size() && letterAt(i + 1);
        // A symbol inside a word.
        if (kinds[i] == Kind::Symbol && afterLetter && beforeLetter)
            total -= 0.5 * text[i].bytes;
        // A character of another script between two Latin letters ("Canção" read as EUC-KR).
        const bool betweenLatin = i > 0 && i + 1 < text.size() && isAsciiLetter(text[i - 1].c) && isAsciiLetter(text[i + 1].c);
        if (!isLatinPage(page) && isLetterKind(kinds[i]) && betweenLatin)
            total -= 2.0 * text[i].bytes;
    }
    // Words: Cyrillic never shares a word with Latin letters, and changes case only after its
    // first letter or for a whole word; a Latin word of two letters or more holds an ASCII one.
    for (std::size_t i = 0; i < text.size();) {
        if (!letterAt(i)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        int ascii = 0, accented = 0;
        while (end < text.size() && letterAt(end))
            (text[end++].c < 0x80 ? ascii : accented) += 1;
        if (page == CodePage::Windows1251) {
            // A long word without a vowel (abbreviations are short).
            static constexpr std::u32string_view kVowels = U"АЕЁИОУЫЭЮЯаеёиоуыэюяІіЇїЄє";
            int letters = 0, vowels = 0;
            for (std::size_t k = i; k < end; ++k)
                if (isCyrillic(text[k].c))
                    ++letters, vowels += kVowels.find(text[k].c) != std::u32string_view::npos;
            if (letters >= 5 && vowels == 0)
                total -= 2.0 * letters;
            int capitalsRun = 0;
            for (std::size_t k = i; k < end; ++k) {
                const char32_t c = text[k].c;
                if (!isCyrillic(c))
                    continue;
                if (ascii > 0)
                    total -= 2.0;
                const bool upper = isCyrillicUpper(c);
                const bool afterLower = k > i && isCyrillic(text[k - 1].c) && !isCyrillicUpper(text[k - 1].c);
                if ((upper && afterLower) || (!upper && capitalsRun >= 2))
                    total -= 2.0;
                // Hard sign, yeru and soft sign begin no word.
                if (k == i && (c == 0x42A || c == 0x42B || c == 0x42C || c == 0x44A || c == 0x44B || c == 0x44C))
                    total -= 2.0;
                capitalsRun = upper ? capitalsRun + 1 : 0;
            }
        } else if (isLatinPage(page)) {
            if (accented >= 2 && ascii == 0)
                total -= 3.0 * accented;
            // Case changes to upper only at a word's start, beside an accented letter.
            for (std::size_t k = i + 1; k < end; ++k) {
                const bool accentedPair = text[k - 1].c >= 0x80 || text[k].c >= 0x80;
                if (accentedPair && isUpperLatin(text[k].c) && isLowerLatin(text[k - 1].c))
                    total -= 1.5;
            }
        }
        i = end;
    }
    return total;
}

std::string languageOfLocale()
{
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* value = std::getenv(name); value && *value)
            return value;
    return {};
}

// Readings within this of the best, per byte beyond ASCII, are too close to tell apart; a best
// reading below the floor reads as no script.
constexpr double kMargin = 0.3;
constexpr double kFloor = 0.3;

} // namespace

const char* iconvName(CodePage page)
{
    switch (page) {
    case CodePage::Windows1251:
        return "CP1251";
    case CodePage::Windows1250:
        return "CP1250";
    case CodePage::Gbk:
        return "GBK";
    case CodePage::Big5:
        return "BIG5";
    case CodePage::EucKr:
        return "EUC-KR";
    case CodePage::ShiftJis:
        return "CP932";
    case CodePage::Windows1252:
        return "CP1252";
    }
    return "CP1252";
}

std::optional<CodePage> localeCodePage()
{
    const std::string locale = languageOfLocale();
    const std::string language = locale.substr(0, locale.find_first_of("_.@"));
    const std::string territory = locale.find('_') == std::string::npos ? std::string() : locale.substr(locale.find('_') + 1, 2);
    static constexpr std::array<std::string_view, 6> kCyrillic = {"ru", "uk", "be", "bg", "sr", "mk"};
    static constexpr std::array<std::string_view, 8> kCentral = {"pl", "cs", "sk", "hu", "sl", "hr", "bs", "ro"};
    if (std::find(kCyrillic.begin(), kCyrillic.end(), language) != kCyrillic.end())
        return CodePage::Windows1251;
    if (std::find(kCentral.begin(), kCentral.end(), language) != kCentral.end())
        return CodePage::Windows1250;
    if (language == "zh")
        return territory == "TW" || territory == "HK" || territory == "MO" ? CodePage::Big5 : CodePage::Gbk;
    if (language == "ko")
        return CodePage::EucKr;
    if (language == "ja")
        return CodePage::ShiftJis;
    return std::nullopt;
}

std::optional<std::string> readInCodePage(std::string_view bytes, CodePage page)
{
    std::optional<std::string> text = page == CodePage::Windows1252 ? fromWindows1252(bytes) : convert(bytes, iconvName(page), "UTF-8");
    if (!text)
        return std::nullopt;
    // Control characters (the bytes Windows-1252 leaves unassigned) and private-use characters
    // are no text of any reading.
    char32_t c = 0;
    for (std::size_t i = 0, length = 0; i < text->size(); i += length) {
        length = utf8SequenceAt(*text, i, c);
        if (length == 0 || isPrivateUse(c) || (isControlCharacter(c) && c != '\t' && c != '\n' && c != '\r'))
            return std::nullopt;
    }
    return text;
}

std::vector<UndeclaredReading> undeclaredReadings(std::string_view bytes)
{
    const auto high = std::count_if(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    std::vector<UndeclaredReading> readings;
    if (high == 0)
        return readings;
    for (const CodePage page : kCandidates) {
        std::optional<std::string> text = readInCodePage(bytes, page);
        if (!text)
            continue;
        const std::vector<Token> paired = tokens(page, bytes, *text);
        if (paired.empty())
            continue;
        readings.push_back({page, *std::move(text), scoreOf(page, paired) / static_cast<double>(high)});
    }
    // Among equal scores the locale's code page first, then Windows-1252 before the other Latin
    // page (the readings differ only in the letters of a few bytes), then the order above.
    const std::optional<CodePage> locale = localeCodePage();
    const auto rank = [&](CodePage page) {
        if (page == locale)
            return 0;
        return page == CodePage::Windows1252 ? 1 : 2 + static_cast<int>(page);
    };
    std::stable_sort(readings.begin(), readings.end(), [&](const UndeclaredReading& a, const UndeclaredReading& b) {
        return a.score != b.score ? a.score > b.score : rank(a.codePage) < rank(b.codePage);
    });
    return readings;
}

UndeclaredText readUndeclaredText(std::string_view bytes, const ReadingEvidence& evidence)
{
    if (isValidUtf8(bytes))
        return {std::string(bytes), std::nullopt, true};
    const std::vector<UndeclaredReading> readings = undeclaredReadings(bytes);
    const UndeclaredText cannotTell{fromWindows1252(bytes), std::nullopt, false};
    if (readings.empty())
        return cannotTell;
    // Evidence decides where it tells readings apart (an ASCII name confirms them all alike).
    if (evidence) {
        const UndeclaredReading* confirmed = nullptr;
        int most = 0, least = 0;
        for (std::size_t i = 0; i < readings.size(); ++i) {
            const int facts = evidence(readings[i].text);
            least = i == 0 ? facts : std::min(least, facts);
            if (i == 0 || facts > most)
                most = facts, confirmed = &readings[i];
        }
        if (most > least)
            return {confirmed->text, confirmed->codePage, true};
    }
    const UndeclaredReading& best = readings.front();
    if (best.score < kFloor)
        return cannotTell;
    // Close readings of another script: the locale's page decides when it is among them.
    const std::optional<CodePage> locale = localeCodePage();
    bool close = false;
    for (const UndeclaredReading& other : readings) {
        if (&other == &best || best.score - other.score >= kMargin)
            continue;
        if (other.codePage == locale)
            return {other.text, other.codePage, true};
        if (!(isLatinPage(other.codePage) && isLatinPage(best.codePage)))
            close = true;
    }
    if (close && best.codePage != locale)
        return cannotTell;
    return {best.text, best.codePage, true};
}

std::string decodeUndeclaredText(std::string_view bytes)
{
    return readUndeclaredText(bytes).text;
}

} // namespace platform::text
