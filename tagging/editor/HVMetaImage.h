#pragma once

#include <QImage>

#include <optional>
#include <string>

namespace metaedit {

// Brings an image whose width or height passes 1080 pixels to a shorter side of 1080 (a result
// whose sides are both below 500 is doubled); smaller images come back unchanged.
QImage resizeImage(const QImage& image);

// The JPEG bytes the tag editor stores as art: a side above 1080 pixels scales the width to
// 1080 first. Best quality. Empty for a null image.
std::optional<std::string> artJpegBytes(const QImage& image);
// The image as JPEG at its own size, best quality.
std::optional<std::string> jpegBytes(const QImage& image);

// Writes artJpegBytes to the path (a complete file or none). False when nothing could be made
// or written.
bool saveImage(const QImage& image, const std::string& path);

QImage imageFromBytes(const std::string& bytes);

} // namespace metaedit
