/*
 * Collects the raw bytes of every embedded cover so tests can compare them with what was written.
 * A file named .flac is read block by block through forEachFlacBlock, and any other file through
 * libavformat's attached-picture streams. A file that cannot be read gives an empty list.
 */
#include "tests/support/CoverBytes.h"

#include "tests/support/FlacFixture.h"

#include <FLAC/metadata.h>

#include <utility>

extern "C" {
#include <libavformat/avformat.h>
}

namespace vorn::test {

std::vector<FlacPictureBlock> flacPictureBlocks(const std::string& path)
{
    std::vector<FlacPictureBlock> blocks;
    forEachFlacBlock(path, [&](const FLAC__StreamMetadata& block) {
        if (block.type == FLAC__METADATA_TYPE_PICTURE)
            blocks.push_back({block.data.picture.type,
                              std::string(reinterpret_cast<const char*>(block.data.picture.data), block.data.picture.data_length)});
    });
    return blocks;
}

std::vector<std::string> coverBytes(const std::string& path)
{
    std::vector<std::string> covers;
    // FLAC is recognised only by the extension, so a FLAC file under another name is read through
    // libavformat.
    if (path.ends_with(".flac")) {
        for (FlacPictureBlock& block : flacPictureBlocks(path))
            covers.push_back(std::move(block.data));
        return covers;
    }
    AVFormatContext* c = nullptr;
    // A file libavformat cannot open yields no covers rather than an error.
    if (avformat_open_input(&c, path.c_str(), nullptr, nullptr) < 0)
        return covers;
    for (unsigned i = 0; i < c->nb_streams; ++i)
        if (c->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)
            covers.emplace_back(reinterpret_cast<const char*>(c->streams[i]->attached_pic.data), c->streams[i]->attached_pic.size);
    avformat_close_input(&c);
    return covers;
}

} // namespace vorn::test
