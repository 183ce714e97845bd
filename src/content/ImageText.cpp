#include "ImageText.h"

#include <QBuffer>
#include <QImageReader>

#include "DocumentReaders.h"
#include "readers/ReaderEntry.h"

namespace quimo {

namespace ImageText {


QImage load(const QByteArray &bytes, int maxPixelSize)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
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
    const QuimoReaderApi *readers = DocumentReaders::api();
    if (!readers)
        return std::nullopt;
    QImage input = image;
    if (std::max(input.width(), input.height()) > kMaxPixelSize)
        input = input.scaled(kMaxPixelSize, kMaxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QImage gray = input.convertToFormat(QImage::Format_Grayscale8);
    QString raw;
    if (!readers->ocrGrey(&gray, &raw))
        return std::nullopt;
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
    const QuimoReaderApi *readers = DocumentReaders::api();
    return readers && readers->ocrAvailable();
}

} // namespace ImageText

namespace ImageLabels {
std::optional<QString> classify(const QString &)
{
    return std::nullopt;
}
} // namespace ImageLabels

} // namespace quimo
