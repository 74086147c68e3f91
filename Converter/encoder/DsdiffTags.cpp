#include "Converter/encoder/DsdiffTags.h"

#include "core/DsdId3.h"
#include "core/DsdiffLayout.h"
#include "core/FileBytes.h"
#include "core/FileTags.h"
#include "platform/foundation/AsciiCase.h"
#include "platform/foundation/HeldNames.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

namespace converter {

namespace {

bool isDsdiff(const std::string& path)
{
    return platform::asciiUpper(std::filesystem::path(path).extension().string()) == ".DFF";
}

std::optional<DsdTagTexts> dsdiffTag(const std::string& path)
{
    if (!isDsdiff(path))
        return std::nullopt;
    return readDsdTagTexts(path, "dff");
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// The bytes of the file's ID3 tag, where the player and the tag editor read it: after the FRM8
// container, else the data of its "ID3 " chunk (of the container or of PROP), never past that
// chunk; empty when there is none.
std::string tagBytes(const std::string& path)
{
    std::unique_ptr<FILE, FileCloser> file(platform::openForReading(path));
    if (!file)
        return {};
    const int64_t offset = dsd_id3_tag_position(file.get(), "dff");
    if (offset <= 0)
        return {};
    uint64_t limit = UINT64_MAX;
    if (const std::optional<dsdiff::Layout> layout = dsdiff::readLayout(file.get()))
        if (const dsdiff::Chunk* chunk = layout->tagChunk(); chunk && chunk->at + dsdiff::kChunkHeader == offset)
            limit = chunk->size;
    return filebytes::id3TagAt(file.get(), offset, limit);
}

} // namespace

TagTexts dsdiffTagTexts(const std::string& path)
{
    return isDsdiff(path) ? id3TagTexts(tagBytes(path)) : TagTexts();
}

std::vector<std::uint8_t> dsdiffTagPicture(const std::string& path)
{
    std::optional<DsdTagTexts> tag = dsdiffTag(path);
    return tag ? std::move(tag->picture) : std::vector<std::uint8_t>();
}

} // namespace converter
