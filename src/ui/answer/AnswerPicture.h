#pragma once

#include "files/CheckedPath.h"

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quimo {

// A picture from a local file, for cards and file heroes. The file is read
// only inside the approved folders with content reading allowed, off the main
// thread, and decoded at the size it is drawn (not at its own size). Pictures
// too large to decode safely are refused and, like unreadable ones, draw
// nothing. A decode for an earlier path or size is dropped.
class AnswerPicture : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    // Fill the item and crop the overflow (cards), or fit inside it (heroes).
    Q_PROPERTY(bool crop READ crop WRITE setCrop NOTIFY cropChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    // A stashed file: read inside the stash folder only, and whatever the
    // content reading setting says.
    Q_PROPERTY(bool stash READ stash WRITE setStash NOTIFY stashChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(QSize decodedSize READ decodedSize NOTIFY loadedChanged)
    // The last load has ended, with a picture or without one.
    Q_PROPERTY(bool settled READ settled NOTIFY loadedChanged)
public:
    // Files larger than this are not read at all.
    static constexpr qint64 kMaxFileBytes = 128LL * 1024 * 1024;
    // Pictures with more pixels than this are refused whatever their format.
    static constexpr qint64 kMaxPixels = 1'000'000'000LL;
    // Formats that cannot decode at a smaller size are decoded whole first:
    // they are refused above this.
    static constexpr qint64 kMaxWholeDecodePixels = 50'000'000LL;
    // The longest side ever decoded.
    static constexpr int kMaxDecodedSide = 4096;

    explicit AnswerPicture(QQuickItem *parent = nullptr);

    QString path() const { return m_path; }
    void setPath(const QString &path);
    bool crop() const { return m_crop; }
    void setCrop(bool crop);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    bool stash() const { return m_stash; }
    void setStash(bool stash);
    bool loaded() const { return !m_image.isNull(); }
    QSize decodedSize() const { return m_image.size(); }
    bool settled() const { return m_settled; }

    void paint(QPainter *painter) override;

    struct Decoded {
        QImage image;
        QString refusal; // why nothing was decoded
    };
    // Reads and decodes the file the gate held (through its held folder: the
    // path is not looked up again) for a box of `box` device pixels.
    static Decoded decode(const CheckedPath &file, QSize box, bool crop);
    // Decodes the picture an open device holds, under the same limits.
    static Decoded decodeImage(QIODevice &device, QSize box, bool crop);
    // The size to decode a picture of `full` pixels at, for the box.
    static QSize scaledSizeFor(QSize full, QSize box, bool crop);

signals:
    void pathChanged();
    void cropChanged();
    void radiusChanged();
    void stashChanged();
    void loadedChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void componentComplete() override;

private:
    void reload();
    QSize boxInPixels() const;

    QString m_path;
    bool m_crop = true;
    qreal m_radius = 0;
    QImage m_image;
    bool m_settled = false;
    QSize m_requested;
    quint64 m_generation = 0;
    bool m_stash = false;
};

} // namespace quimo
