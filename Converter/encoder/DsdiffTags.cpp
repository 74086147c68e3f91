#include "Converter/encoder/DsdiffTags.h"

#include "core/DsdId3.h"
#include "core/FileTags.h"
#include "platform/foundation/AsciiCase.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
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

// The bytes of the ID3 tag after the FRM8 container (its header's size, a footer included, and
// never past the file's end); empty when there is none.
std::string tagBytes(const std::string& path)
{
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return {};
    const int64_t offset = dsd_find_id3_offset(file.get(), "dff");
    unsigned char header[10];
    if (offset <= 0 || fseeko(file.get(), offset, SEEK_SET) != 0
        || std::fread(header, 1, sizeof header, file.get()) != sizeof header || std::memcmp(header, "ID3", 3) != 0)
        return {};
    size_t size = sizeof header + (header[5] & 0x10 ? 10 : 0);
    for (int i = 6; i < 10; i++)
        size += static_cast<size_t>(header[i] & 0x7F) << (7 * (9 - i));
    std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
    bytes.resize(size);
    bytes.resize(sizeof header + std::fread(bytes.data() + sizeof header, 1, size - sizeof header, file.get()));
    return bytes;
}

// Every text of an ID3 tag under the keys libavformat gives its frames wherever it reads one (as
// in a DSF or MP3 file): its own reader reads the bytes, in front of no audio.
TagTexts textsOfTag(const std::string& bytes)
{
    struct Source {
        const std::string& bytes;
        size_t at = 0;
    } source{bytes};
    constexpr int kBufferSize = 4096;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    AVIOContext* pb = buffer ? avio_alloc_context(buffer, kBufferSize, 0, &source,
                                                  [](void* opaque, uint8_t* to, int size) {
                                                      auto& s = *static_cast<Source*>(opaque);
                                                      const size_t n = std::min(s.bytes.size() - s.at, size_t(size));
                                                      if (n == 0)
                                                          return AVERROR_EOF;
                                                      std::memcpy(to, s.bytes.data() + s.at, n);
                                                      s.at += n;
                                                      return static_cast<int>(n);
                                                  },
                                                  nullptr, nullptr)
                             : nullptr;
    if (!pb) {
        av_free(buffer);
        return {};
    }
    TagTexts texts;
    AVFormatContext* ic = avformat_alloc_context();
    if (ic) {
        ic->pb = pb;
        ic->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (avformat_open_input(&ic, "", av_find_input_format("s16le"), nullptr) >= 0) {
            const AVDictionaryEntry* e = nullptr;
            while ((e = av_dict_get(ic->metadata, "", e, AV_DICT_IGNORE_SUFFIX)))
                if (e->value[0] != '\0')
                    texts.emplace_back(e->key, e->value);
            avformat_close_input(&ic);
        }
    }
    av_freep(&pb->buffer);
    avio_context_free(&pb);
    return texts;
}

} // namespace

TagTexts dsdiffTagsBesideContainer(const std::string& path)
{
    return isDsdiff(path) ? textsOfTag(tagBytes(path)) : TagTexts();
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
