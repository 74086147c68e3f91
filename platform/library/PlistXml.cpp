/*
 * Reads XML property lists with a recursive-descent parser that walks a string_view with one
 * cursor. parsePlistXml builds the complete value as nlohmann::json through document().
 * streamPlistDict instead walks the top dict and hands each entry of one named dict to a callback.
 * It validates every other value through skipped(), which raises discarding_ so that dicts and
 * arrays beneath it are parsed fully but store nothing. Each Parser serves one call, nesting past
 * kMaxDepth fails, and any syntax error gives nullopt or Malformed rather than a partial result.
 */
#include "platform/library/PlistXml.h"

#include "platform/foundation/TextEncoding.h"

#include <charconv>
#include <cstdint>
#include <string>

namespace platform::library {

namespace {

// Bounds recursion: parseValue and parseTagged refuse any value nested deeper than this, so deeply
// nested input fails instead of exhausting the stack.
constexpr int kMaxDepth = 64;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Decodes the entities of a text run; nullopt for an unknown or malformed one.
std::optional<std::string> decodeText(std::string_view raw)
{
    // Copies ordinary characters and replaces each entity from '&' up to the next ';'. Only the
    // five named entities and decimal or hex character references are known; anything else, or a
    // missing ';', fails the whole run.
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            out += raw[i];
            continue;
        }
        const std::size_t end = raw.find(';', i);
        if (end == std::string_view::npos)
            return std::nullopt;
        const std::string_view name = raw.substr(i + 1, end - i - 1);
        if (name == "amp") out += '&';
        else if (name == "lt") out += '<';
        else if (name == "gt") out += '>';
        else if (name == "quot") out += '"';
        else if (name == "apos") out += '\'';
        else if (name.size() > 1 && name[0] == '#') {
            // A prefix of '#x' or '#X' means hex: "#65" and "#x41" both append U+0041 as UTF-8.
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            std::uint32_t cp = 0;
            const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
            // Rejects empty digits, trailing characters, overflow of 32 bits, code point zero,
            // values above U+10FFFF and surrogate halves.
            if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size() || cp == 0 ||
                cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                return std::nullopt;
            text::appendUtf8(out, static_cast<char32_t>(cp));
        } else {
            return std::nullopt;
        }
        i = end;
    }
    return out;
}

class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    // A self-closing <plist/> yields a JSON null; otherwise exactly one value must sit inside, and
    // after the end tag only blanks, comments and instructions may follow.
    std::optional<nlohmann::json> document()
    {
        skipMisc();
        Tag root;
        if (!openTag(root) || root.name != "plist")
            return std::nullopt;
        std::optional<nlohmann::json> value;
        if (root.selfClosing) {
            value = nlohmann::json();
        } else {
            value = parseValue(1);
            if (!value || !closeTag("plist"))
                return std::nullopt;
        }
        skipMisc();
        if (p_ != s_.size())
            return std::nullopt;
        return value;
    }

    // The top dict of the document, the entries of the dict under `key` handed over one by one
    // and the other values checked but not kept.
    StreamedDict streamDict(std::string_view key, const DictEntry& entry)
    {
        skipMisc();
        Tag root;
        if (!openTag(root) || root.name != "plist")
            return StreamedDict::Malformed;
        if (root.selfClosing)
            return finished() ? StreamedDict::Missing : StreamedDict::Malformed;
        skipMisc();
        Tag top;
        if (!openTag(top))
            return StreamedDict::Malformed;
        StreamedDict outcome = StreamedDict::Missing;
        // A top value that is not a dict with content is validated and dropped, leaving outcome
        // Missing. Depth 1 is the top value, 2 its values and 3 the entries handed over, the same
        // levels document() would count.
        if (top.name != "dict" || top.selfClosing) {
            if (!skipped(top, 1))
                return StreamedDict::Malformed;
        } else {
            for (;;) {
                skipMisc();
                if (starts("</")) {
                    if (!closeTag("dict"))
                        return StreamedDict::Malformed;
                    break;
                }
                auto name = keyText();
                if (!name)
                    return StreamedDict::Malformed;
                skipMisc();
                Tag value;
                if (!openTag(value))
                    return StreamedDict::Malformed;
                // Values under other keys are parsed in discard mode, so the whole document is
                // still checked.
                if (*name != key) {
                    if (!skipped(value, 2))
                        return StreamedDict::Malformed;
                    continue;
                }
                // Any second occurrence of the key fails, even when the first held a non-dict.
                if (outcome != StreamedDict::Missing)
                    return StreamedDict::Malformed;  // the key twice: which one is meant?
                if (value.name != "dict") {
                    if (!skipped(value, 2))
                        return StreamedDict::Malformed;
                    outcome = StreamedDict::NotDict;
                    continue;
                }
                outcome = StreamedDict::Read;
                // An empty <dict/> still counts as Read, with no entries handed over.
                if (value.selfClosing)
                    continue;
                for (;;) {
                    skipMisc();
                    if (starts("</")) {
                        if (!closeTag("dict"))
                            return StreamedDict::Malformed;
                        break;
                    }
                    auto entryKey = keyText();
                    if (!entryKey)
                        return StreamedDict::Malformed;
                    // Each entry is built fully before the callback sees it, so only one entry is
                    // held at a time.
                    auto entryValue = parseValue(3);
                    if (!entryValue)
                        return StreamedDict::Malformed;
                    // Stopping returns at once: the rest of the text is neither read nor checked.
                    if (!entry(std::move(*entryKey), std::move(*entryValue)))
                        return StreamedDict::Stopped;
                }
            }
        }
        // Reached once the top dict has closed or the non-dict top value was skipped; the plist
        // must then close, with nothing but blanks, comments and instructions after it.
        if (!closeTag("plist") || !finished())
            return StreamedDict::Malformed;
        return outcome;
    }

private:
    // A start tag as openTag reads it: the name up to the first blank, with any attributes
    // ignored, and whether it ended in "/>".
    struct Tag {
        std::string name;
        bool selfClosing = false;
    };

    bool starts(std::string_view what) const { return s_.substr(p_, what.size()) == what; }

    bool skipPast(std::string_view end)
    {
        const std::size_t at = s_.find(end, p_);
        if (at == std::string_view::npos) {
            p_ = s_.size();
            return false;
        }
        p_ = at + end.size();
        return true;
    }

    // Blanks, the declaration, processing instructions, comments and the document type.
    void skipMisc()
    {
        // Loops because these may come in any order and number; an unterminated one leaves the
        // cursor at the end.
        for (;;) {
            while (p_ < s_.size() && isSpace(s_[p_]))
                ++p_;
            if (starts("<?")) {
                if (!skipPast("?>"))
                    return;
            } else if (starts("<!--")) {
                if (!skipPast("-->"))
                    return;
            } else if (starts("<!DOCTYPE")) {
                if (!skipPast(">"))
                    return;
            } else {
                return;
            }
        }
    }

    // Fails on an end tag, a missing '>' or an empty name; on success the cursor sits just after
    // the '>'.
    bool openTag(Tag& tag)
    {
        if (!starts("<") || starts("</"))
            return false;
        const std::size_t end = s_.find('>', p_);
        if (end == std::string_view::npos)
            return false;
        std::string_view inside = s_.substr(p_ + 1, end - p_ - 1);
        // A trailing '/' marks the tag self-closing and is dropped before the name is taken, so
        // "<dict/>" names dict.
        tag.selfClosing = !inside.empty() && inside.back() == '/';
        if (tag.selfClosing)
            inside.remove_suffix(1);
        std::size_t n = 0;
        while (n < inside.size() && !isSpace(inside[n]))
            ++n;
        tag.name = std::string(inside.substr(0, n));
        p_ = end + 1;
        return !tag.name.empty();
    }

    // Blanks and comments may come before the end tag, and blanks may sit before its '>'; since
    // '>' or a blank must follow the name, "</dicts>" does not close dict.
    bool closeTag(std::string_view name)
    {
        skipMisc();
        if (!starts("</"))
            return false;
        p_ += 2;
        if (s_.substr(p_, name.size()) != name)
            return false;
        p_ += name.size();
        while (p_ < s_.size() && isSpace(s_[p_]))
            ++p_;
        if (!starts(">"))
            return false;
        ++p_;
        return true;
    }

    // The text of an element whose start tag was read, up to and including its end tag.
    std::optional<std::string> textOf(const Tag& tag)
    {
        if (tag.selfClosing)
            return std::string();
        std::string out;
        for (;;) {
            // Text runs and CDATA sections may alternate; CDATA is copied raw, so
            // "a<![CDATA[&amp;]]>b" keeps "&amp;" undecoded.
            if (starts("<![CDATA[")) {
                const std::size_t end = s_.find("]]>", p_);
                if (end == std::string_view::npos)
                    return std::nullopt;
                out.append(s_.substr(p_ + 9, end - p_ - 9));
                p_ = end + 3;
                continue;
            }
            const std::size_t lt = s_.find('<', p_);
            if (lt == std::string_view::npos)
                return std::nullopt;
            auto run = decodeText(s_.substr(p_, lt - p_));
            if (!run)
                return std::nullopt;
            out += *run;
            p_ = lt;
            // Any '<' that does not start CDATA ends the text; a child element there then fails
            // closeTag, so mixed content is refused.
            if (!starts("<![CDATA["))
                break;
        }
        if (!closeTag(tag.name))
            return std::nullopt;
        return out;
    }

    std::optional<nlohmann::json> parseValue(int depth)
    {
        if (depth > kMaxDepth)
            return std::nullopt;
        skipMisc();
        Tag tag;
        if (!openTag(tag))
            return std::nullopt;
        return parseTagged(tag, depth);
    }

    bool finished()
    {
        skipMisc();
        return p_ == s_.size();
    }

    // A <key> element's text.
    std::optional<std::string> keyText()
    {
        Tag keyTag;
        if (!openTag(keyTag) || keyTag.name != "key")
            return std::nullopt;
        return textOf(keyTag);
    }

    // The value whose start tag was read, checked and let go: its dicts and arrays keep nothing.
    bool skipped(const Tag& tag, int depth)
    {
        ++discarding_;
        // A counter rather than a flag, so nested skips restore it correctly; whatever value comes
        // back is only tested and dropped.
        const bool read = parseTagged(tag, depth).has_value();
        --discarding_;
        return read;
    }

    std::optional<nlohmann::json> parseTagged(const Tag& tag, int depth)
    {
        if (depth > kMaxDepth)
            return std::nullopt;
        if (tag.name == "dict")
            return parseDict(tag, depth);
        if (tag.name == "array")
            return parseArray(tag, depth);
        // Booleans may be written self-closing or as an empty element pair; any text between them
        // fails closeTag.
        if (tag.name == "true" || tag.name == "false") {
            if (!tag.selfClosing && !closeTag(tag.name))
                return std::nullopt;
            return nlohmann::json(tag.name == "true");
        }
        auto text = textOf(tag);
        if (!text)
            return std::nullopt;
        // These keep their text exactly, blanks included; data stays base64 text, and a date is
        // not checked.
        if (tag.name == "string" || tag.name == "date" || tag.name == "data")
            return nlohmann::json(std::move(*text));
        std::string_view t = *text;
        // Numbers are trimmed of surrounding blanks first, so " 42 " reads as 42.
        while (!t.empty() && isSpace(t.front()))
            t.remove_prefix(1);
        while (!t.empty() && isSpace(t.back()))
            t.remove_suffix(1);
        const char* first = t.data();
        const char* last = t.data() + t.size();
        if (tag.name == "integer") {
            std::int64_t v = 0;
            // Tried as signed first, then as unsigned, so 18446744073709551615 still parses while
            // -1 stays signed; a value out of both ranges, a leading '+' or an empty text fails.
            if (auto [ptr, ec] = std::from_chars(first, last, v); ec == std::errc() && ptr == last && !t.empty())
                return nlohmann::json(v);
            std::uint64_t u = 0;
            if (auto [ptr, ec] = std::from_chars(first, last, u); ec == std::errc() && ptr == last && !t.empty())
                return nlohmann::json(u);
            return std::nullopt;
        }
        if (tag.name == "real") {
            double v = 0;
            if (auto [ptr, ec] = std::from_chars(first, last, v); ec == std::errc() && ptr == last && !t.empty())
                return nlohmann::json(v);
            return std::nullopt;
        }
        // Any other element name is refused, after its text was consumed.
        return std::nullopt;
    }

    std::optional<nlohmann::json> parseDict(const Tag& tag, int depth)
    {
        nlohmann::json object = nlohmann::json::object();
        if (tag.selfClosing)
            return object;
        for (;;) {
            skipMisc();
            if (starts("</"))
                return closeTag("dict") ? std::optional<nlohmann::json>(std::move(object)) : std::nullopt;
            Tag keyTag;
            if (!openTag(keyTag) || keyTag.name != "key")
                return std::nullopt;
            auto key = textOf(keyTag);
            if (!key)
                return std::nullopt;
            auto value = parseValue(depth + 1);
            if (!value)
                return std::nullopt;
            // In discard mode nothing is stored; otherwise a repeated key keeps the value read
            // last.
            if (!discarding_)
                object[*key] = std::move(*value);
        }
    }

    std::optional<nlohmann::json> parseArray(const Tag& tag, int depth)
    {
        nlohmann::json array = nlohmann::json::array();
        if (tag.selfClosing)
            return array;
        for (;;) {
            skipMisc();
            if (starts("</"))
                return closeTag("array") ? std::optional<nlohmann::json>(std::move(array)) : std::nullopt;
            auto value = parseValue(depth + 1);
            if (!value)
                return std::nullopt;
            if (!discarding_)
                array.push_back(std::move(*value));
        }
    }

    // The input is only viewed, so the caller's text must outlive the Parser.
    std::string_view s_;
    std::size_t p_ = 0;
    int discarding_ = 0;  // inside a value that skipped() lets go
};

} // namespace

std::optional<nlohmann::json> parsePlistXml(std::string_view text)
{
    // A fresh Parser per call, so no cursor or discard state carries over.
    return Parser(text).document();
}

StreamedDict streamPlistDict(std::string_view text, std::string_view key, const DictEntry& entry)
{
    return Parser(text).streamDict(key, entry);
}

} // namespace platform::library
