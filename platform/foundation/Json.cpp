#include "platform/foundation/Json.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TextEncoding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace platform::json {

namespace {

// Bytes 0x80..0xFF that are not part of valid UTF-8 are written as U+10FF80..U+10FFFF; those
// characters themselves, where a text holds them, are written byte by byte the same way.
constexpr char32_t kByteEscape = 0x10FF00;

bool isEscape(char32_t c)
{
    return c >= kByteEscape + 0x80 && c <= kByteEscape + 0xFF;
}

std::string escapeBytes(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t at = 0; at < s.size();) {
        char32_t c = 0;
        const std::size_t length = text::utf8SequenceAt(s, at, c);
        if (length && !isEscape(c)) {
            out.append(s, at, length);
            at += length;
            continue;
        }
        for (const std::size_t end = at + std::max<std::size_t>(length, 1); at < end; ++at)
            text::appendUtf8(out, kByteEscape + static_cast<unsigned char>(s[at]));
    }
    return out;
}

std::string unescapeBytes(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t at = 0; at < s.size();) {
        char32_t c = 0;
        const std::size_t length = std::max<std::size_t>(text::utf8SequenceAt(s, at, c), 1);
        if (length == 4 && isEscape(c))
            out += static_cast<char>(c - kByteEscape);
        else
            out.append(s, at, length);
        at += length;
    }
    return out;
}

bool mayNeedMapping(const std::string& s)
{
    return std::any_of(s.begin(), s.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; });
}

// A text that escapeBytes changes: bytes that are not UTF-8, or one of the escape characters.
bool needsEscape(const std::string& s)
{
    if (!mayNeedMapping(s))
        return false;
    for (std::size_t at = 0; at < s.size();) {
        char32_t c = 0;
        const std::size_t length = text::utf8SequenceAt(s, at, c);
        if (!length || isEscape(c))
            return true;
        at += length;
    }
    return false;
}

// Whether the value, with `depth` arrays or objects open around it, nests at most kMaxDepth
// deep; sets `escape` when a text or key needs escapeBytes. Stops at the bound, so the walk
// itself stays shallow.
bool scanForWrite(const nlohmann::json& value, std::size_t depth, bool& escape)
{
    if (value.is_string()) {
        escape = escape || needsEscape(value.get_ref<const std::string&>());
        return true;
    }
    if (!value.is_structured())
        return true;
    if (depth == kMaxDepth)
        return false;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (value.is_object() && !escape)
            escape = needsEscape(it.key());
        if (!scanForWrite(*it, depth + 1, escape))
            return false;
    }
    return true;
}

// The value with every text (object keys too) that needs it passed through escapeBytes.
nlohmann::json escapedCopy(const nlohmann::json& value)
{
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        return needsEscape(s) ? nlohmann::json(escapeBytes(s)) : value;
    }
    if (value.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        out.get_ref<nlohmann::json::array_t&>().reserve(value.size());
        for (const auto& item : value)
            out.push_back(escapedCopy(item));
        return out;
    }
    if (value.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            out[needsEscape(it.key()) ? escapeBytes(it.key()) : it.key()] = escapedCopy(*it);
        return out;
    }
    return value;
}

// Whether the value, standing `depth` levels deep, may be written; logs when it may not.
bool writable(const nlohmann::json& value, bool& escape, std::size_t depth = 0)
{
    if (scanForWrite(value, depth, escape))
        return true;
    log("A JSON value nested deeper than " + std::to_string(kMaxDepth) + " levels is not written");
    return false;
}

std::optional<std::string> dumpEscaped(const nlohmann::json& value, int indent)
{
    bool escape = false;
    if (!writable(value, escape))
        return std::nullopt;
    // Most lists hold UTF-8 only and are written as they are, without a copy.
    return escape ? escapedCopy(value).dump(indent) : value.dump(indent);
}

// The text as written before escapeBytes.
std::string& unescaped(std::string& s)
{
    if (mayNeedMapping(s))
        s = unescapeBytes(s);
    return s;
}

// Builds the value as nlohmann's own reader does, undoing the byte escapes of each text as it
// comes and refusing arrays and objects nested deeper than kMaxDepth (counting `depth` levels
// already open around the value).
class BoundedReader : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
    using Base = nlohmann::detail::json_sax_dom_parser<nlohmann::json>;

public:
    explicit BoundedReader(nlohmann::json& root, std::size_t depth = 0) : Base(root, false), depth_(depth) {}

    bool tooDeep() const { return tooDeep_; }

    bool string(std::string& s) { return Base::string(unescaped(s)); }
    bool key(std::string& s) { return Base::key(unescaped(s)); }
    bool start_object(std::size_t length) { return enter() && Base::start_object(length); }
    bool start_array(std::size_t length) { return enter() && Base::start_array(length); }
    bool end_object()
    {
        --depth_;
        return Base::end_object();
    }
    bool end_array()
    {
        --depth_;
        return Base::end_array();
    }

private:
    bool enter()
    {
        if (++depth_ <= kMaxDepth)
            return true;
        tooDeep_ = true;
        return false;
    }

    std::size_t depth_;
    bool tooDeep_ = false;
};

// Reads a top-level array and hands over each element as soon as it is complete, each built by a
// BoundedReader of its own. Anything but an array at the top is refused.
class ElementReader {
public:
    using json = nlohmann::json;
    explicit ElementReader(const std::function<void(json)>& element) : element_(element) {}

    bool tooDeep() const { return inner_ && inner_->tooDeep(); }

    bool null() { return inner_ ? inner_->null() : scalar(json(nullptr)); }
    bool boolean(bool v) { return inner_ ? inner_->boolean(v) : scalar(json(v)); }
    bool number_integer(json::number_integer_t v) { return inner_ ? inner_->number_integer(v) : scalar(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return inner_ ? inner_->number_unsigned(v) : scalar(json(v)); }
    bool number_float(json::number_float_t v, const std::string& s)
    {
        return inner_ ? inner_->number_float(v, s) : scalar(json(v));
    }
    bool string(std::string& s) { return inner_ ? inner_->string(s) : scalar(json(std::move(unescaped(s)))); }
    bool binary(json::binary_t& b) { return inner_ && inner_->binary(b); }
    bool key(std::string& s) { return inner_ && inner_->key(s); }
    bool start_object(std::size_t length) { return open() && inner_->start_object(length) && entered(); }
    bool start_array(std::size_t length)
    {
        if (!inArray_) {
            inArray_ = true;
            return true;
        }
        return open() && inner_->start_array(length) && entered();
    }
    bool end_object() { return inner_ && inner_->end_object() && left(); }
    bool end_array()
    {
        if (!inner_)
            return inArray_;  // the top-level array ends
        return inner_->end_array() && left();
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    bool scalar(json value)
    {
        if (!inArray_)
            return false;
        element_(std::move(value));
        return true;
    }
    // An array or object opens: a new element unless one is being built.
    bool open()
    {
        if (!inArray_)
            return false;
        if (!inner_) {
            value_ = json();
            inner_.emplace(value_, 1);
        }
        return true;
    }
    bool entered()
    {
        ++levels_;
        return true;
    }
    bool left()
    {
        if (--levels_ == 0) {
            inner_.reset();
            element_(std::move(value_));
        }
        return true;
    }

    const std::function<void(json)>& element_;
    json value_;
    std::optional<BoundedReader> inner_;  // while an element is built
    std::size_t levels_ = 0;              // arrays and objects open in it
    bool inArray_ = false;
};

} // namespace

std::optional<std::string> dumpPretty(const nlohmann::json& value)
{
    return dumpEscaped(value, 4);
}

std::optional<std::string> dumpCompact(const nlohmann::json& value)
{
    return dumpEscaped(value, -1);
}

struct PrettyWriter::Serializer {
    explicit Serializer(std::string& out) : writer(nlohmann::detail::output_adapter<char>(out), ' ') {}
    nlohmann::detail::serializer<nlohmann::json> writer;
};

PrettyWriter::PrettyWriter(std::string& out) : out_(out), serializer_(std::make_unique<Serializer>(out)) {}

PrettyWriter::~PrettyWriter() = default;

bool PrettyWriter::value(const nlohmann::json& value, std::size_t depth)
{
    bool escape = false;
    if (!writable(value, escape, depth))
        return false;
    const auto indent = static_cast<unsigned>(4 * depth);
    if (escape)
        serializer_->writer.dump(escapedCopy(value), true, false, 4, indent);
    else
        serializer_->writer.dump(value, true, false, 4, indent);
    return true;
}

void PrettyWriter::text(std::string_view s)
{
    // Most texts need no escape of any kind and are copied as they are.
    const bool plain = std::all_of(s.begin(), s.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
    });
    if (plain) {
        out_ += '"';
        out_ += s;
        out_ += '"';
        return;
    }
    const std::string whole(s);
    serializer_->writer.dump(needsEscape(whole) ? nlohmann::json(escapeBytes(whole)) : nlohmann::json(whole), false,
                             false, 0, 0);
}

std::optional<std::string> dumpPrettyArray(std::size_t count,
                                           const std::function<bool(PrettyWriter&, std::size_t)>& element,
                                           std::size_t sizeHint)
{
    if (count == 0)
        return "[]";
    std::string out;
    out.reserve(sizeHint);
    out = "[\n";
    PrettyWriter writer(out);
    if (!appendPrettyElements(writer, 0, count, count, element))
        return std::nullopt;
    out += ']';
    return out;
}

bool appendPrettyElements(PrettyWriter& writer, std::size_t first, std::size_t last, std::size_t count,
                          const std::function<bool(PrettyWriter&, std::size_t)>& element)
{
    // The array's own layout around each element, as nlohmann writes it with an indent of 4.
    std::string& out = writer.out();
    for (std::size_t i = first; i < last; ++i) {
        out += "    ";
        if (!element(writer, i))
            return false;
        out += i + 1 < count ? ",\n" : "\n";
    }
    return true;
}

std::string dumpText(const nlohmann::json& value, int indent)
{
    bool escape = false;
    if (!writable(value, escape))
        return {};
    return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<nlohmann::json> parse(std::string_view text)
{
    nlohmann::json value;
    BoundedReader reader(value);
    if (nlohmann::json::sax_parse(text.begin(), text.end(), &reader))
        return value;
    if (reader.tooDeep())
        log("A JSON text nested deeper than " + std::to_string(kMaxDepth) + " levels is not read");
    return std::nullopt;
}

bool parseArrayElements(std::string_view text, const std::function<void(nlohmann::json)>& element)
{
    ElementReader reader(element);
    if (nlohmann::json::sax_parse(text.begin(), text.end(), &reader))
        return true;
    if (reader.tooDeep())
        log("A JSON text nested deeper than " + std::to_string(kMaxDepth) + " levels is not read");
    return false;
}

namespace {

// The offset just past the object or array that opens at `at` (its brackets paired, texts and
// their escapes passed over); npos when the text ends first or nests deeper than kMaxDepth.
std::size_t pastValue(std::string_view text, std::size_t at)
{
    std::size_t depth = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\')
                    ++i;
        } else if (c == '{' || c == '[') {
            if (++depth > kMaxDepth)
                return std::string_view::npos;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

} // namespace

std::size_t salvageArrayObjects(std::string_view text, const std::function<void(nlohmann::json)>& element)
{
    std::size_t damaged = 0;
    const std::size_t open = text.find('[');
    if (open == std::string_view::npos)
        return 1;
    bool strayRun = false;
    for (std::size_t i = open + 1; i < text.size();) {
        const char c = text[i];
        if (c == '{') {
            strayRun = false;
            const std::size_t end = pastValue(text, i);
            if (end == std::string_view::npos)
                return damaged + 1;  // cut short (or nested past the bound)
            if (std::optional<nlohmann::json> object = parse(text.substr(i, end - i)))
                element(*std::move(object));
            else
                ++damaged;
            i = end;
        } else if (c == ']') {
            return damaged;
        } else {
            const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == ',';
            if (!space && !strayRun)
                ++damaged;
            strayRun = !space;
            ++i;
        }
    }
    return damaged + 1;  // no closing bracket
}

std::optional<nlohmann::json> readFile(const std::string& path)
{
    auto text = readWholeFile(path);
    if (!text)
        return std::nullopt;
    return parse(*text);
}

bool writeFile(const std::string& path, const nlohmann::json& value, bool pretty)
{
    const auto text = pretty ? dumpPretty(value) : dumpCompact(value);
    return text && writeFileAtomically(path, *text);
}

nlohmann::json fromFloat(float value)
{
    if (!std::isfinite(value))
        return 0.0;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    double wide = 0;
    std::from_chars(buf, res.ptr, wide);
    return wide;
}

std::optional<double> asNumber(const nlohmann::json& value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_boolean())
        return value.get<bool>() ? 1.0 : 0.0;
    return std::nullopt;
}

std::optional<std::int64_t> asInteger(const nlohmann::json& value)
{
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(u);
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (!std::isfinite(d))
            return std::nullopt;
        if (d >= 9.2e18)
            return std::numeric_limits<std::int64_t>::max();
        if (d <= -9.2e18)
            return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(d);
    }
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    return std::nullopt;
}

std::optional<bool> asBool(const nlohmann::json& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (auto n = asNumber(value))
        return *n != 0;
    return std::nullopt;
}

} // namespace platform::json
