/*
 * Turns the tag editor's art images into stored JPEG bytes and back. artJpegBytes narrows an image
 * whose side passes kMaxSide by scaling its width to that limit, then jpegBytes paints it onto
 * white and encodes it at best quality; saveImage writes those bytes to a file. resizeImage scales
 * by the larger of the two ratios instead, so its shorter side ends at the limit.
 */
#include "tagging/editor/HVMetaImage.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"

#include <QBuffer>
#include <QPainter>

#include <cmath>

namespace metaedit {

namespace {

constexpr int kMaxSide = 1080;
constexpr int kSmallSide = 500;

// Each scaled side is rounded and kept at least one pixel; both sides use the same scale, so Qt's
// own aspect handling is not needed.
QImage drawScaled(const QImage& image, float scale)
{
    QSizeF size(image.width() * scale, image.height() * scale);
    if (size.width() < kSmallSide && size.height() < kSmallSide)
        size *= 2;
    const QSize pixels(std::max(1, int(std::lround(size.width()))), std::max(1, int(std::lround(size.height()))));
    return image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QImage resizeImage(const QImage& image)
{
    if (image.isNull())
        return image;
    platform::log("image width=" + std::to_string(image.width()));
    platform::log("image height=" + std::to_string(image.height()));
    if (image.width() <= kMaxSide && image.height() <= kMaxSide)
        return image;
    // Example: 3000x2000 gives ratios 0.36 and 0.54; the larger keeps the short side at 1080,
    // giving 1620x1080.
    const float scale = std::max(float(kMaxSide) / float(image.width()), float(kMaxSide) / float(image.height()));
    return drawScaled(image, scale);
}

std::optional<std::string> jpegBytes(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no alpha: transparent parts go on white.
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QPainter(&opaque).drawImage(0, 0, image);
    if (!opaque.save(&buffer, "JPEG", 100))
        return std::nullopt;
    return data.toStdString();
}

std::optional<std::string> artJpegBytes(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    platform::log("image width=" + std::to_string(image.width()));
    platform::log("image height=" + std::to_string(image.height()));
    // Example: 3000x2000 scales by 1080/3000 to 1080x720, while a tall narrow 400x2000 image grows
    // to 1080x5400.
    if (image.width() > kMaxSide || image.height() > kMaxSide)
        return jpegBytes(drawScaled(image, float(kMaxSide) / float(image.width())));
    return jpegBytes(image);
}

bool saveImage(const QImage& image, const std::string& path)
{
    const auto bytes = artJpegBytes(image);
    return bytes && platform::writeFileAtomically(path, *bytes);
}

QImage imageFromBytes(const std::string& bytes)
{
    QImage image;
    // Bytes that do not decode leave the image null.
    image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()));
    return image;
}

} // namespace metaedit
