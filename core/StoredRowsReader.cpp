#include "core/StoredRowsReader.h"

#include "core/PlaylistEntry.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Json.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

namespace {

using nlohmann::json;

// Values nested at most this deep inside an entry are read here; deeper ones go the general way,
// which knows the nesting bound.
constexpr std::size_t kMaxInnerDepth = 64;

// What a file is read in: pieces of kPiece bytes, the next one read once less than kAhead bytes
// are left, so the text held stays a few megabytes whatever the file's size.
constexpr std::size_t kPiece = std::size_t{4} << 20;
constexpr std::size_t kAhead = std::size_t{1} << 20;

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}
    explicit Reader(platform::RegularFileReader& file) : file_(&file) {}

    std::optional<HVRows> rows(std::size_t& skipped)
    {
        HVRows rows;
        if (!skipSpaceAhead() || !take('['))
            return std::nullopt;
        if (!skipSpaceAhead())
            return std::nullopt;
        if (!take(']')) {
            for (;;) {
                if (!skipSpaceAhead())
                    return std::nullopt;
                // An element that runs past what is read is read again once more is there.
                const std::size_t start = at_;
                std::optional<PlaylistRow> row;
                bool read = false;
                for (;;) {
                    if (peek() == '{') {
                        row = entry();
                        read = row.has_value();
                    } else {
                        read = anyValue();
                    }
                    if (read || !file_ || file_->atEnd())
                        break;
                    at_ = start;
                    if (!readMore())
                        return std::nullopt;
                }
                if (!read)
                    return std::nullopt;
                if (row && row->text(PlaylistEntry::filepath))
                    rows.push_back(std::make_shared<const PlaylistRow>(std::move(*row)));
                else
                    ++skipped;
                if (!skipSpaceAhead())
                    return std::nullopt;
                if (take(']'))
                    break;
                if (!take(','))
                    return std::nullopt;
            }
        }
        if (!skipSpaceAhead() || at_ != text_.size())
            return std::nullopt;
        return rows;
    }

private:
    // Reads the next piece of the file, keeping what is not read yet (from at_ on); at least as
    // much as is kept, so an element larger than a piece is read again only a few times.
    bool readMore()
    {
        held_.erase(0, at_);
        at_ = 0;
        const bool read = file_->readInto(held_, std::max(kPiece, held_.size()));
        text_ = held_;
        return read;
    }

    // Skips blanks, reading on while they reach the end of what is read, and makes sure at
    // least kAhead bytes are there (or the rest of the file). False when the file could not be read.
    bool skipSpaceAhead()
    {
        for (;;) {
            skipSpace();
            if (!file_ || file_->atEnd() || text_.size() - at_ >= kAhead)
                return true;
            if (!readMore())
                return false;
        }
    }

    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++at_;
        return true;
    }
    void skipSpace()
    {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                return;
            ++at_;
        }
    }

    // One object entry; its keys in the order given, each once.
    std::optional<PlaylistRow> entry()
    {
        PlaylistRow::Builder row;
        ++at_;  // '{'
        skipSpace();
        if (take('}'))
            return std::move(row).done();
        for (;;) {
            skipSpace();
            auto key = string();
            if (!key || row.has(*key))
                return std::nullopt;
            skipSpace();
            if (!take(':'))
                return std::nullopt;
            skipSpace();
            if (peek() == '"' && PlaylistRow::Builder::isTextKey(*key)) {
                auto value = string();
                if (!value)
                    return std::nullopt;
                row.text(*key, std::move(*value));
            } else if (peek() == '"') {
                auto value = string();
                if (!value)
                    return std::nullopt;
                row.value(std::move(*key), json(std::move(*value)));
            } else {
                auto value = number();
                if (!value)
                    value = structured();
                if (!value)
                    return std::nullopt;
                row.value(std::move(*key), std::move(*value));
            }
            skipSpace();
            if (take('}'))
                return std::move(row).done();
            if (!take(','))
                return std::nullopt;
        }
    }

    // A text: taken as it stands when it holds plain characters only, otherwise read by the
    // general reader (escapes, UTF-8 and the byte escapes of stored names).
    std::optional<std::string> string()
    {
        if (peek() != '"')
            return std::nullopt;
        const std::size_t start = at_ + 1;
        bool plain = true;
        std::size_t i = start;
        for (; i < text_.size(); ++i) {
            const auto c = static_cast<unsigned char>(text_[i]);
            if (c == '"')
                break;
            if (c == '\\') {
                plain = false;
                ++i;
            } else if (c < 0x20 || c >= 0x80) {
                plain = false;
            }
        }
        if (i >= text_.size())
            return std::nullopt;
        at_ = i + 1;
        if (plain)
            return std::string(text_.substr(start, i - start));
        auto value = platform::json::parse(text_.substr(start - 1, at_ - start + 1));
        if (!value || !value->is_string())
            return std::nullopt;
        return std::move(value->get_ref<std::string&>());
    }

    // A number in JSON's grammar, of the kind the general reader makes of it: unsigned or signed
    // integers, otherwise floating point. Leaves anything else (and a number out of range) to
    // structured().
    std::optional<json> number()
    {
        const std::size_t start = at_;
        std::size_t i = at_;
        const auto digit = [&](std::size_t k) { return k < text_.size() && text_[k] >= '0' && text_[k] <= '9'; };
        const bool negative = i < text_.size() && text_[i] == '-';
        if (negative)
            ++i;
        if (!digit(i))
            return std::nullopt;
        if (text_[i] == '0')
            ++i;
        else
            while (digit(i))
                ++i;
        bool integer = true;
        if (i < text_.size() && text_[i] == '.') {
            integer = false;
            if (!digit(++i))
                return std::nullopt;
            while (digit(i))
                ++i;
        }
        if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
            integer = false;
            ++i;
            if (i < text_.size() && (text_[i] == '+' || text_[i] == '-'))
                ++i;
            if (!digit(i))
                return std::nullopt;
            while (digit(i))
                ++i;
        }
        const char* first = text_.data() + start;
        const char* last = text_.data() + i;
        json value;
        std::from_chars_result read{};
        if (integer && !negative) {
            std::uint64_t n = 0;
            read = std::from_chars(first, last, n);
            value = n;
        } else if (integer) {
            std::int64_t n = 0;
            read = std::from_chars(first, last, n);
            value = n;
        } else {
            double d = 0;
            read = std::from_chars(first, last, d);
            value = d;
        }
        if (read.ec != std::errc() || read.ptr != last)
            return std::nullopt;
        at_ = i;
        return value;
    }

    // Any other value (an array, an object, true, false, null, a number out of range): its
    // extent found here, the value read by the general reader.
    std::optional<json> structured()
    {
        const std::size_t start = at_;
        if (!skipValue())
            return std::nullopt;
        return platform::json::parse(text_.substr(start, at_ - start));
    }

    // A value that is no object entry of the list (it is skipped): read to be sure it is valid.
    bool anyValue() { return structured().has_value(); }

    // Moves past one value, strings and nesting followed, up to kMaxInnerDepth levels.
    bool skipValue()
    {
        std::size_t depth = 0;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '"') {
                if (!string())
                    return false;
                if (depth == 0)
                    return true;
            } else if (c == '[' || c == '{') {
                if (++depth > kMaxInnerDepth)
                    return false;
                ++at_;
            } else if (c == ']' || c == '}') {
                if (depth == 0)
                    return true;  // the end of the array or object holding a scalar
                ++at_;
                if (--depth == 0)
                    return true;
            } else if (depth == 0 && (c == ',' || c == ' ' || c == '\n' || c == '\r' || c == '\t')) {
                return true;  // the end of a scalar
            } else {
                ++at_;
            }
        }
        return depth == 0;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    platform::RegularFileReader* file_ = nullptr;  // where more text comes from, when read from a file
    std::string held_;                               // the file's text not read yet, in text_
};

} // namespace

std::optional<HVRows> readStoredRows(std::string_view text, std::size_t& skipped)
{
    std::size_t none = 0;
    auto rows = Reader(text).rows(none);
    if (rows)
        skipped += none;
    return rows;
}

std::optional<HVRows> readStoredRowsFile(platform::RegularFileReader& file, std::size_t& skipped)
{
    std::size_t none = 0;
    auto rows = Reader(file).rows(none);
    if (rows)
        skipped += none;
    return rows;
}
