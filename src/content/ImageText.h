#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace quimo {

// Text in images, through Tesseract (English), inside `quimo-extract`. Each thread that recognises
// keeps one engine of its own, made on its first use; the engines are never
// shared between threads.
namespace ImageText {

// Images are read scaled so that their longest side is at most this: enough
// for document text, and a bounded cost per image.
constexpr int kMaxPixelSize = 2000;

// The image in `bytes`, decoded as `format` ("png", "jpeg", ...) and no
// other, read with its orientation applied and its longest side bounded to
// `maxPixelSize`; a null image when it cannot be decoded as that format.
QImage load(const QByteArray &bytes, const QByteArray &format, int maxPixelSize = kMaxPixelSize);

// The recognised lines, joined with line feeds; nothing when the image is
// null, the engine cannot start, or no text is found.
std::optional<QString> recognize(const QImage &image);

// Whether the recognition engine and its English data are at hand.
bool isAvailable();

} // namespace ImageText


} // namespace quimo
