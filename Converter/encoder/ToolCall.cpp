#include "Converter/encoder/ToolCall.h"

#include <algorithm>
#include <cstring>

namespace converter {

ToolArgv::ToolArgv(const std::vector<std::string>& args)
{
    if (args.empty() || args.size() > static_cast<size_t>(kMaxArgs))
        return;
    const size_t size = bufferSize(args.size());
    for (const auto& a : args) {
        if (a.size() + 1 > size)
            return;
    }
    argc_ = static_cast<int>(args.size());
    buffers_.reserve(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        auto buffer = std::make_unique<char[]>(size);
        std::memset(buffer.get(), 0, kBytesPerArg);
        std::memcpy(buffer.get(), args[i].c_str(), args[i].size() + 1);
        table_[i] = buffer.get();
        buffers_.push_back(std::move(buffer));
    }
    valid_ = true;
}

namespace {

bool isMetadataOption(const std::string& a) { return a == "-metadata" || a.rfind("-metadata:", 0) == 0; }
bool isGlobalMetadataOption(const std::string& a) { return a == "-metadata" || a == "-metadata:g"; }
bool isGlobalMetadataMap(const std::string& a) { return a == "-map_metadata" || a == "-map_metadata:g"; }

// An ffmetadata text: every character its reader treats specially escaped ('=', ';', '#', '\',
// and both line ends, CR as well as LF).
std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '=' || c == ';' || c == '#' || c == '\\' || c == '\n' || c == '\r')
            out += '\\';
        out += c;
    }
    return out;
}

// One "key=value" line. Its reader takes a line end after an escaped '\' for part of the value:
// such a value ends with a zero byte, which ends the text read, before the line end.
std::string ffmetadataLine(const std::string& key, const std::string& value)
{
    std::string line = escaped(key) + "=" + escaped(value);
    if (!value.empty() && value.back() == '\\')
        line += '\0';
    return line + "\n";
}

} // namespace

std::optional<CarriedTags> carryLongTags(const std::vector<std::string>& args, const std::string& tagFile,
                                         const TagTexts& carriedTexts)
{
    // The values that go to the file, by their place in args; the vector is built again until
    // every value left fits the buffers of its own length.
    std::vector<bool> carried(args.size(), false);
    for (;;) {
        CarriedTags out;
        size_t inputs = 0, afterInputs = 1;
        for (size_t i = 1; i + 1 < args.size(); ++i) {
            if (args[i] == "-i") {
                ++inputs;
                afterInputs = i + 2;
            }
        }
        bool any = !carriedTexts.empty();
        for (const auto& [key, value] : carriedTexts)
            out.fileText += ffmetadataLine(key, value);
        for (size_t i = 0; i < args.size(); ++i)
            any |= carried[i];
        for (size_t i = 0; i < args.size(); ++i) {
            if (any && i == afterInputs) {
                out.args.insert(out.args.end(), {"-f", "ffmetadata", "-i", tagFile});
                bool mapped = false, timed = false;
                for (size_t j = afterInputs; j < args.size(); ++j) {
                    mapped |= isGlobalMetadataMap(args[j]);
                    timed |= args[j] == "-t" || args[j] == "-to";
                }
                if (!mapped) {
                    // The tags the output would take from input 0 by default, as it takes them.
                    out.args.insert(out.args.end(), {"-map_metadata", std::to_string(inputs), "-map_metadata", "0",
                                                     "-metadata", "creation_time="});
                    if (timed)
                        out.args.insert(out.args.end(), {"-metadata", "duration="});
                }
            }
            if (any && i >= afterInputs && isGlobalMetadataMap(args[i])
                && std::none_of(args.begin() + static_cast<long>(afterInputs), args.begin() + static_cast<long>(i),
                                isGlobalMetadataMap)) {
                // The first map wins over the later ones: the file's tags come first.
                out.args.insert(out.args.end(), {"-map_metadata", std::to_string(inputs)});
            }
            if (i > 0 && carried[i]) {
                out.args.pop_back(); // its "-metadata"
                const size_t eq = args[i].find('=');
                out.fileText += ffmetadataLine(args[i].substr(0, eq),
                                               eq == std::string::npos ? std::string() : args[i].substr(eq + 1));
                continue;
            }
            out.args.push_back(args[i]);
        }
        if (any)
            out.fileText = ";FFMETADATA1\n" + out.fileText;
        const size_t limit = ToolArgv::bufferSize(out.args.size()) - 1;
        bool again = false;
        for (size_t i = 1; i < args.size(); ++i) {
            if (carried[i] || !isMetadataOption(args[i - 1]) || args[i].size() <= limit)
                continue;
            if (!isGlobalMetadataOption(args[i - 1]))
                return std::nullopt;
            carried[i] = again = true;
        }
        if (!again)
            return out;
    }
}

} // namespace converter
