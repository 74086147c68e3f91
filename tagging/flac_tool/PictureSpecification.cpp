/*
 * Builds a PICTURE metadata block from a picture specification text. A text with no bar is a bare
 * file name; otherwise it must split into exactly five bar-separated fields for type, MIME type,
 * description, resolution and file. The image bytes come from the file, or with MIME type "-->"
 * the file field itself is stored as the data; a missing MIME type or resolution is then filled
 * from the image bytes. The strings and data are copied into the block at the end, so the local
 * buffers may go away.
 */
#include "tagging/flac_tool/PictureSpecification.h"
#include "tagging/flac_tool/FileHandle.h"

#include "tagging/flac_tool/FlacNames.h"
#include "tagging/flac_tool/ImageHeader.h"

#include <FLAC/metadata.h>

#include <cstdio>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vorn::flac_tool {
namespace {

constexpr const char* kResolutionReason = "invalid picture specification: can't parse resolution/color part";

// WIDTHxHEIGHTxDEPTH[/COLORS]
bool parseResolution(std::string_view text, FLAC__StreamMetadata_Picture& pic)
{
    uint64_t value = 0;
    int position = 0;
    // Each 'x' stores the digits before it as width, then height; a '/' stores depth, and the last
    // digits go to depth or colors: "8x8x8/256" gives depth 8 and colors 256.
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + uint64_t(c - '0');
            // Checked per digit, so the value fits uint32 when it is stored.
            if (value > std::numeric_limits<uint32_t>::max())
                return false;
        } else if (c == 'x') {
            if (position >= 2)
                return false;
            (position == 0 ? pic.width : pic.height) = uint32_t(value);
            ++position;
            value = 0;
        } else if (c == '/') {
            if (position != 2)
                return false;
            pic.depth = uint32_t(value);
            position = 3;
            value = 0;
        } else {
            return false;
        }
    }
    if (position < 2)
        return false;
    (position == 2 ? pic.depth : pic.colors) = uint32_t(value);
    // Colors may not exceed 2^depth, so "8x8x4/256" fails since 16 < 256; from depth 32 up no
    // limit applies, which also keeps the shift in range.
    return !(pic.depth < 32 && (uint64_t(1) << pic.depth) < pic.colors);
}

bool readWholeFile(const std::string& path, std::vector<FLAC__byte>& data, const char** reason)
{
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) {
        *reason = "error opening picture file";
        return false;
    }
    // Larger files are refused because the block's data length is a FLAC__uint32.
    if (uint64_t(st.st_size) > std::numeric_limits<FLAC__uint32>::max()) {
        *reason = "memory allocation error";
        return false;
    }
    // The buffer is sized from stat, and fread must fill it exactly, so a file that shrinks in
    // between fails.
    data.resize(size_t(st.st_size));
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        *reason = "error opening picture file";
        return false;
    }
    if (std::fread(data.data(), 1, data.size(), f.get()) != data.size()) {
        *reason = "error reading picture file";
        return false;
    }
    return true;
}

} // namespace

void BlockDeleter::operator()(FLAC__StreamMetadata* block) const
{
    FLAC__metadata_object_delete(block);
}

BlockPtr flac_tool_parse_picture_specification(std::string_view spec, const char** reason)
{
    BlockPtr block(FLAC__metadata_object_new(FLAC__METADATA_TYPE_PICTURE));
    if (!block) {
        *reason = "memory allocation error";
        return nullptr;
    }
    FLAC__StreamMetadata_Picture& pic = block->data.picture;
    // Front cover is the type when the specification gives none.
    set_picture_type(pic, FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER);
    std::string mimeType;
    std::string description;
    std::string_view file = spec;

    if (spec.find('|') != std::string_view::npos) {
        std::string_view parts[4];
        std::string_view rest = spec;
        // Each of the four fields must end in a bar, and the file after the fourth bar may hold
        // none: "3|image/jpeg|Cover||cover.jpg" gives type 3, an empty resolution and file
        // "cover.jpg".
        for (auto& part : parts) {
            const size_t bar = rest.find('|');
            if (bar == std::string_view::npos) {
                *reason = "invalid picture specification";
                return nullptr;
            }
            part = rest.substr(0, bar);
            rest = rest.substr(bar + 1);
        }
        if (rest.find('|') != std::string_view::npos) {
            *reason = "invalid picture specification";
            return nullptr;
        }
        if (!parts[0].empty()) {
            uint64_t type = 0;
            for (char c : parts[0]) {
                // The per-digit check keeps the type within 32 bits; any non-digit fails.
                if (c < '0' || c > '9' || (type = type * 10 + uint64_t(c - '0')) > std::numeric_limits<uint32_t>::max()) {
                    *reason = "invalid picture type";
                    return nullptr;
                }
            }
            set_picture_type(pic, uint32_t(type));
        }
        mimeType = parts[1];
        description = parts[2];
        if (!parts[3].empty() && !parseResolution(parts[3], pic)) {
            *reason = kResolutionReason;
            return nullptr;
        }
        file = rest;
    }

    std::vector<FLAC__byte> data;
    // With "-->" the file field's text becomes the data, and width, height and depth must be given
    // because no image is read.
    if (mimeType == "-->") {
        if (pic.width == 0 || pic.height == 0 || pic.depth == 0) {
            *reason = "unable to extract resolution and color info from URL, user must set explicitly";
            return nullptr;
        }
        data.assign(file.begin(), file.end());
    } else {
        if (!readWholeFile(std::string(file), data, reason))
            return nullptr;
        if (mimeType.empty()) {
            mimeType = detect_image_mime_type(data.data(), data.size());
            if (mimeType.empty()) {
                *reason = "unable to guess MIME type from file, user must set explicitly";
                return nullptr;
            }
        }
        // A zero in any of width, height or depth makes the header reader replace all four values,
        // colors included.
        if (pic.width == 0 || pic.height == 0 || pic.depth == 0) {
            const auto info = read_image_header(mimeType, data.data(), data.size());
            if (!info) {
                *reason = "unable to extract resolution and color info from file, user must set explicitly";
                return nullptr;
            }
            pic.width = info->width;
            pic.height = info->height;
            pic.depth = info->depth;
            pic.colors = info->colors;
        }
    }
    // A type 1 icon must be a 32x32 PNG, or a "-->" entry with 32x32 given.
    if (picture_type_of(pic) == FLAC__STREAM_METADATA_PICTURE_TYPE_FILE_ICON_STANDARD &&
        ((mimeType != "image/png" && mimeType != "-->") || pic.width != 32 || pic.height != 32)) {
        *reason = "type 1 icon must be a 32x32 pixel PNG";
        return nullptr;
    }
    // The true arguments make libFLAC copy the strings and data, so the locals may be freed
    // afterwards.
    if (!FLAC__metadata_object_picture_set_mime_type(block.get(), mimeType.data(), true) ||
        !FLAC__metadata_object_picture_set_description(block.get(), reinterpret_cast<FLAC__byte*>(description.data()), true) ||
        !FLAC__metadata_object_picture_set_data(block.get(), data.data(), FLAC__uint32(data.size()), true)) {
        *reason = "memory allocation error";
        return nullptr;
    }
    return block;
}

} // namespace vorn::flac_tool
