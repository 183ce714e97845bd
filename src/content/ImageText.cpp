#include "ImageText.h"

#include <QBuffer>
#include <QImageReader>

#include <tesseract/baseapi.h>

#include <memory>

namespace quimo {

namespace ImageText {

namespace {

struct Engine {
    std::unique_ptr<tesseract::TessBaseAPI> api;
    bool ready = false;
};

// Each thread that recognises keeps one engine of its own, made on first
// use. Recognition runs on one thread: the extractor starts with
// OMP_THREAD_LIMIT=1, because a team of spinning helper threads at idle
// priority only competes with the user's own work.
tesseract::TessBaseAPI *engine()
{
    thread_local Engine local;
    if (!local.api) {
        local.api = std::make_unique<tesseract::TessBaseAPI>();
        local.ready = local.api->Init(nullptr, "eng") == 0;
        if (local.ready) {
            local.api->SetPageSegMode(tesseract::PSM_AUTO);
            // Its progress chatter ("Estimating resolution as ...") is not ours to log.
            local.api->SetVariable("debug_file", "/dev/null");
        }
    }
    return local.ready ? local.api.get() : nullptr;
}

} // namespace

QImage load(const QByteArray &bytes, const QByteArray &format, int maxPixelSize)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Only the named format's decoder: bytes of another format under its
    // name are no image of it.
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > maxPixelSize)
        reader.setScaledSize(size.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio));
    return reader.read();
}

std::optional<QString> recognize(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    tesseract::TessBaseAPI *api = engine();
    if (!api)
        return std::nullopt;
    QImage input = image;
    if (std::max(input.width(), input.height()) > kMaxPixelSize)
        input = input.scaled(kMaxPixelSize, kMaxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QImage gray = input.convertToFormat(QImage::Format_Grayscale8);
    api->SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    std::unique_ptr<char[]> recognised(api->GetUTF8Text());
    api->Clear();
    if (!recognised)
        return std::nullopt;
    const QString raw = QString::fromUtf8(recognised.get());
    QStringList lines;
    for (const QString &line : raw.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(QLatin1Char('\n'));
}

bool isAvailable()
{
    return engine() != nullptr;
}

} // namespace ImageText


} // namespace quimo
