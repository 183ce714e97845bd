/*
 * Draws a picture file, or the first page of a PDF, scaled to the item's box. A new path, crop or
 * stash setting, or a larger box, leads to reload(), which checks the path, sends the decoding to
 * the answer pool through decodeLater() and accepts the result only while its generation is
 * current. decode() works on copies of its inputs and never touches the item. paint() uses
 * whatever image is there, so it draws nothing until a decode has delivered one.
 */
#include "AnswerPicture.h"

#include "AnswerFiles.h"

#include "content/ContentExtractor.h"
#include "core/ReadUpTo.h"
#include "core/Log.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQuickWindow>

#include <sys/stat.h>

namespace quimo {

namespace {

// Decoders that read straight at a smaller size instead of decoding it all.
bool decodesScaled(const QByteArray &format)
{
    // These formats need only stay within kMaxPixels in decodeImage(); others must also pass
    // kMaxWholeDecodePixels.
    return format == "jpeg" || format == "jpg" || format == "svg";
}

// The parameters are taken by value because the coroutine outlives the call that started it, and
// references would dangle after the first suspension. The QPointer turns null if the item is
// destroyed during the decode, and the result is then dropped.
QCoro::Task<void> decodeLater(QPointer<AnswerPicture> self, CheckedPath file, QSize box, bool crop,
                              std::function<void(AnswerPicture *, AnswerPicture::Decoded)> deliver)
{
    auto task = AnswerFileAccess::run([file, box, crop] { return AnswerPicture::decode(file, box, crop); });
    AnswerPicture::Decoded decoded = co_await task;
    if (self)
        deliver(self, std::move(decoded));
}

} // namespace

AnswerPicture::AnswerPicture(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void AnswerPicture::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    emit pathChanged();
    // While QML is still creating the item, its properties arrive one by one. Waiting for
    // componentComplete() means one load with all of them set.
    if (isComponentComplete())
        reload();
}

void AnswerPicture::setCrop(bool crop)
{
    if (crop == m_crop)
        return;
    m_crop = crop;
    emit cropChanged();
    if (isComponentComplete())
        reload();
}

void AnswerPicture::setStash(bool stash)
{
    if (stash == m_stash)
        return;
    m_stash = stash;
    emit stashChanged();
    if (isComponentComplete())
        reload();
}

void AnswerPicture::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    emit radiusChanged();
    // The radius matters only in paint(), so the decoded image is kept.
    update();
}

void AnswerPicture::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    reload();
}

void AnswerPicture::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A picture decoded for a smaller box is decoded again; a smaller box
    // keeps the one it has.
    const QSize box = boxInPixels();
    // One larger side is enough: after a request for 200 × 100, a box of 150 × 120 decodes again.
    // m_requested is invalid until a decode has been started, so the first real size gets through
    // as well.
    if (isComponentComplete() && (box.width() > m_requested.width() || box.height() > m_requested.height()))
        reload();
}

QSize AnswerPicture::boxInPixels() const
{
    // An item not yet in a window has no pixel ratio, so 1.0 stands in. Rounding up keeps the
    // picture from falling a pixel short of the box.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return QSize(qCeil(width() * ratio), qCeil(height() * ratio))
        .boundedTo(QSize(kMaxDecodedSide, kMaxDecodedSide));
}

void AnswerPicture::reload()
{
    // Raised before any early return, so that a decode still running for the previous settings is
    // rejected even when no new one starts.
    const quint64 generation = ++m_generation;
    // Cleared at once, so the old picture is not shown under the new path while the next one
    // loads.
    m_image = QImage();
    m_requested = QSize();
    m_settled = false;
    emit loadedChanged();
    update();
    const QSize box = boxInPixels();
    // Left unsettled on purpose: geometryChange() calls again when the box grows. An empty path
    // goes on instead and is settled below.
    if (!m_path.isEmpty() && box.isEmpty())
        return; // decoded once the item has its size
    const auto target = m_path.isEmpty() ? std::nullopt
        : m_stash                          ? AnswerFileAccess::stashTarget(m_path)
                                           : AnswerFileAccess::readableTarget(m_path);
    if (!target) {
        // Settled without an image means there is nothing to show, as opposed to still loading.
        m_settled = true;
        emit loadedChanged();
        return;
    }
    // Set only when a decode really starts, since geometryChange() compares later boxes with it.
    m_requested = box;
    decodeLater(this, *target, box, m_crop, [generation](AnswerPicture *self, Decoded decoded) {
        if (self->m_generation != generation)
            return; // an earlier path or size
        if (decoded.image.isNull() && !decoded.refusal.isEmpty())
            Log::info(QStringLiteral("AnswerPicture"), decoded.refusal);
        self->m_image = std::move(decoded.image);
        self->m_settled = true;
        emit self->loadedChanged();
        self->update();
    });
}

QSize AnswerPicture::scaledSizeFor(QSize full, QSize box, bool crop)
{
    if (full.isEmpty() || box.isEmpty())
        return QSize();
    // A 4000 × 2000 picture in a 200 × 200 box becomes 200 × 100 when fitted and 400 × 200 when
    // cropped, where the surplus width is cut in paint().
    QSize scaled = full.scaled(box, crop ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    if (scaled.width() > full.width() || scaled.height() > full.height())
        scaled = full; // never larger than the picture itself
    // Whole-number scaling can reach zero: 5000 × 1 fitted into 100 × 100 gives 100 × 0, which is
    // raised to 100 × 1.
    return scaled.expandedTo(QSize(1, 1));
}

AnswerPicture::Decoded AnswerPicture::decode(const CheckedPath &file, QSize box, bool crop)
{
    struct stat st {};
    auto fd = file.openFile(&st);
    if (!fd)
        return {};
    // Checked before any content is read, so an oversized file costs only the opening. The refusal
    // text is logged by reload().
    if (st.st_size > kMaxFileBytes)
        return {QImage(), QStringLiteral("picture file too large to show (%1 bytes)").arg(qint64(st.st_size))};
    if (file.path().endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        // A document shows its first page, drawn for the box. It is read no
        // further than the size just checked and one byte more: one that
        // grew meanwhile has changed, and is not shown as it was.
        const QByteArray bytes = readUpTo(fd->get(), qint64(st.st_size) + 1);
        if (bytes.size() > st.st_size)
            return {};
        return {ContentExtractor::pdfFirstPage(bytes, box), QString()};
    }
    QFile device;
    // release() gives up the descriptor and AutoCloseHandle makes the QFile close it, so it has
    // one owner at a time.
    if (!device.open(fd->release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return {};
    return decodeImage(device, box, crop);
}

AnswerPicture::Decoded AnswerPicture::decodeImage(QIODevice &device, QSize box, bool crop)
{
    QImageReader reader(&device);
    reader.setAutoTransform(true);
    // The size is asked for before decoding, so that the limits below apply before the pixels take
    // memory. A format that cannot tell its size is not shown.
    QSize full = reader.size();
    if (full.isEmpty())
        return {};
    // Multiplied in 64 bits, because 50000 × 50000 is 2,500,000,000 and does not fit in an int.
    const qint64 pixels = qint64(full.width()) * full.height();
    if (pixels > kMaxPixels || (!decodesScaled(reader.format()) && pixels > kMaxWholeDecodePixels))
        return {QImage(), QStringLiteral("picture too large to show (%1 × %2)").arg(full.width()).arg(full.height())};
    // The box is upright; a picture stored on its side is decoded for the turned box.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        box.transpose();
    // Scaling happens before the automatic turn, so both sizes here are in the stored orientation:
    // for a picture on its side, an upright box of 300 × 400 has become 400 × 300. The 90 degree
    // bit is also set for 270 degrees.
    reader.setScaledSize(scaledSizeFor(full, box, crop));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    return {std::move(image), QString()};
}

void AnswerPicture::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    const QRectF bounds = boundingRect();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(bounds, m_radius, m_radius);
        painter->setClipPath(clip);
    }
    const QSizeF imageSize = m_image.size();
    if (m_crop) {
        // Fill the box; the part of the picture that overflows is cut off evenly.
        const QSizeF shown = bounds.size().scaled(imageSize, Qt::KeepAspectRatio);
        // For a 400 × 200 image in a 100 × 100 box, shown is 200 × 200 and the source starts at x
        // = 100, leaving out 100 on either side.
        const QRectF source((imageSize.width() - shown.width()) / 2, (imageSize.height() - shown.height()) / 2,
                            shown.width(), shown.height());
        painter->drawImage(bounds, m_image, source);
    } else {
        // The same image uncropped is drawn at 100 × 50, placed 25 below the top so that it sits
        // in the middle.
        const QSizeF shown = imageSize.scaled(bounds.size(), Qt::KeepAspectRatio);
        const QRectF target(bounds.x() + (bounds.width() - shown.width()) / 2,
                            bounds.y() + (bounds.height() - shown.height()) / 2, shown.width(), shown.height());
        painter->drawImage(target, m_image);
    }
}

} // namespace quimo
