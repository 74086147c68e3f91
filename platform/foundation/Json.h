#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::json {

// Arrays and objects nest at most this deep in what is read and written (a playlist needs two
// levels); deeper values are refused with a log line rather than walked.
inline constexpr std::size_t kMaxDepth = 512;

// Pretty-printed (one key per line, four-space indent) and compact texts for files the program
// reads back. Texts keep bytes that are not UTF-8 (file names): each such byte 0xNN is written
// as the character U+10FFNN, which parse() turns back into the byte; a text holding one of those
// characters itself has it written byte by byte the same way, so every text reads back as it was.
// nullopt for a value nested deeper than kMaxDepth.
std::optional<std::string> dumpPretty(const nlohmann::json& value);
std::optional<std::string> dumpCompact(const nlohmann::json& value);
class PrettyWriter {
public:
    explicit PrettyWriter(std::string& out);
    ~PrettyWriter();
    PrettyWriter(const PrettyWriter&) = delete;
    PrettyWriter& operator=(const PrettyWriter&) = delete;

    std::string& out() { return out_; }
    // The value as it stands inside arrays and objects `depth` levels deep (indented 4 * depth
    // spaces). False, with a log line, for a value nested deeper than kMaxDepth in all.
    bool value(const nlohmann::json& value, std::size_t depth);
    // A text (a key or a value), quoted and escaped.
    void text(std::string_view s);

private:
    struct Serializer;
    std::string& out_;
    std::unique_ptr<Serializer> serializer_;
};

// What dumpPretty gives for an array of `count` values, element(writer, i) writing the value at i
// as it stands one level deep (PrettyWriter::value(v, 1) for a value at hand), without building
// the array; nullopt when an element answers false. `sizeHint` is the room taken for the text at
// once (a large list's text is then not copied as it grows).
std::optional<std::string> dumpPrettyArray(std::size_t count,
                                           const std::function<bool(PrettyWriter&, std::size_t)>& element,
                                           std::size_t sizeHint = 0);
// The lines of elements first to last (not included) of such an array of `count` elements, as
// dumpPrettyArray lays them out between its brackets, appended to the writer's text: so that
// shares of a large array can be written apart and joined. False when an element answers false.
bool appendPrettyElements(PrettyWriter& writer, std::size_t first, std::size_t last, std::size_t count,
                          const std::function<bool(PrettyWriter&, std::size_t)>& element);

// A text for people (the clipboard, a log): what is not UTF-8 is replaced by U+FFFD. A value
// nested deeper than kMaxDepth gives an empty text.
std::string dumpText(const nlohmann::json& value, int indent);

// Parses a JSON text (undoing the byte escapes of dumpPretty); nullopt when it is not valid JSON
// or nests deeper than kMaxDepth.
std::optional<nlohmann::json> parse(std::string_view text);

// Parses a JSON array (as parse() does), handing each element to `element` as soon as it is
// read, so that the whole array is never built. False for a text that is no JSON array or nests
// deeper than kMaxDepth; the elements handed over before the fault was found are then void.
bool parseArrayElements(std::string_view text, const std::function<void(nlohmann::json)>& element);

// What can still be read of a damaged JSON array of objects (a stored list with a stray byte,
// or cut short): each object at the array's top level parsed on its own (as parse() does) and
// handed to `element`; bytes that belong to no object are passed over. The number of damaged
// places: objects that do not parse, runs of bytes outside any object, an end cut short.
std::size_t salvageArrayObjects(std::string_view text, const std::function<void(nlohmann::json)>& element);

// Reads and parses a file; nullopt when it cannot be read or is not valid JSON.
std::optional<nlohmann::json> readFile(const std::string& path);

// Writes the text to the file atomically (see writeFileAtomically). Returns success.
bool writeFile(const std::string& path, const nlohmann::json& value, bool pretty = true);

// A single-precision value as the JSON number whose shortest text reads back as the same float
// ("0.1" rather than "0.10000000149011612").
nlohmann::json fromFloat(float value);

// Numeric reads that accept numbers and booleans only; nullopt for any other kind.
std::optional<double> asNumber(const nlohmann::json& value);
std::optional<std::int64_t> asInteger(const nlohmann::json& value);
std::optional<bool> asBool(const nlohmann::json& value);

} // namespace platform::json
