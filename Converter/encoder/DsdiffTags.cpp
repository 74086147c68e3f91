#include "Converter/encoder/DsdiffTags.h"

#include "core/FileTags.h"
#include "platform/foundation/AsciiCase.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace converter {

namespace {

std::optional<DsdTagTexts> dsdiffTag(const std::string& path)
{
    if (platform::asciiUpper(std::filesystem::path(path).extension().string()) != ".DFF")
        return std::nullopt;
    return readDsdTagTexts(path, "dff");
}

// The tag reader's keys that libavformat names otherwise.
std::string libavformatKey(const std::string& key)
{
    if (key == "conductor")
        return "performer";
    if (key == "year")
        return "date";
    return key;
}

} // namespace

TagTexts dsdiffTagsBesideContainer(const std::string& path)
{
    TagTexts texts;
    if (const std::optional<DsdTagTexts> tag = dsdiffTag(path))
        for (const auto& [key, text] : tag->texts)
            if (!text.empty())
                texts.emplace_back(libavformatKey(key), text);
    return texts;
}

std::vector<std::uint8_t> dsdiffTagPicture(const std::string& path)
{
    std::optional<DsdTagTexts> tag = dsdiffTag(path);
    return tag ? std::move(tag->picture) : std::vector<std::uint8_t>();
}

std::vector<std::string> metadataArguments(const TagTexts& texts)
{
    std::vector<std::string> args;
    for (const auto& [key, text] : texts) {
        args.push_back("-metadata");
        args.push_back(key + "=" + text);
    }
    return args;
}

} // namespace converter
