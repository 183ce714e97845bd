#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QQuickWindow>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class QQmlEngine;


namespace quimo {

// What the space-bar preview shows of one file.
struct QuickLookContent {
    enum class Kind {
        image,   // a picture, in `images`
        pages,   // a PDF's leading pages, in `images`
        text,    // the beginning of a text file, in `text`
        info,    // only the file's icon, name, size and dates
        missing, // nothing is at the path
        refused, // the path is not ours to show: outside the approved folders, or a link
    };
    Kind kind = Kind::missing;
    QList<QImage> images;
    QString text;
    QString name;
    QString mimeType;
    qint64 size = 0;
    QDateTime modified;
    std::optional<QDateTime> created; // where the file system keeps a birth time
};

// Reading a file for the preview. The path must be absolute and name the file
// itself: a symbolic link anywhere on it is refused rather than followed, so
// what passes the access test is what is read. The file is opened once,
// through descriptors that follow no link, and everything shown is read from
// that descriptor. Contents are read only where content reading allows the
// file; elsewhere inside the approved folders only its name, size and dates.
namespace QuickLookReader {

// Leading pages of a PDF drawn, and text bytes read.
inline constexpr int kMaxPages = 3;
inline constexpr qint64 kTextBytes = 64 * 1024;
// Documents larger than this are not read at all (their facts are shown).
inline constexpr qint64 kMaxDocumentBytes = 64LL * 1024 * 1024;

// Blocking: call off the main thread. `box` is the picture area in pixels.
QuickLookContent read(const QString &path, QSize box);

} // namespace QuickLookReader

// The preview's view model: set `path`, and the file is read off the main
// thread; a result for an earlier path is dropped.
class QuickLookModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    // "pending", "image", "pages", "text", "info", "missing" or "refused".
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(int imageCount READ imageCount NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY changed)
    Q_PROPERTY(QString modifiedText READ modifiedText NOTIFY changed)
    Q_PROPERTY(QString createdText READ createdText NOTIFY changed)
    Q_PROPERTY(QString iconSource READ iconSource NOTIFY changed)
public:
    static constexpr QSize kBox{900, 700};

    explicit QuickLookModel(QObject *parent = nullptr) : QObject(parent) {}

    QString path() const { return m_path; }
    void setPath(const QString &path);
    QString state() const;
    QString text() const { return m_content.text; }
    int imageCount() const { return int(m_content.images.size()); }
    QImage image(int index) const { return m_content.images.value(index); }
    QString name() const { return m_content.name; }
    QString sizeText() const;
    QString modifiedText() const;
    QString createdText() const;
    QString iconSource() const;

    // Applies a result now (what the worker delivers).
    void apply(QuickLookContent content);

signals:
    void pathChanged();
    void changed();

private:
    QString m_path;
    bool m_pending = false;
    QuickLookContent m_content;
    quint64 m_generation = 0;
};

// One picture of a preview model, fitted inside the item.
class QuickLookImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quimo::QuickLookModel *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
public:
    explicit QuickLookImage(QQuickItem *parent = nullptr);
    QuickLookModel *model() const { return m_model; }
    void setModel(QuickLookModel *model);
    int index() const { return m_index; }
    void setIndex(int index);
    void paint(QPainter *painter) override;

signals:
    void modelChanged();
    void indexChanged();

private:
    QPointer<QuickLookModel> m_model;
    int m_index = 0;
};

// The one space-bar preview of the application. `toggle` shows a file, or
// closes the preview when it already shows that file. Where the desktop's
// own previewer answers on the session bus it shows the file; otherwise our
// own preview window does. A path the access test refuses opens nothing.
class QuickLook : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(QString shownPath READ shownPath NOTIFY shownChanged)
public:
    static constexpr const char *kPreviewerService = "org.gnome.NautilusPreviewer";
    static constexpr const char *kPreviewerPath = "/org/gnome/NautilusPreviewer";

    explicit QuickLook(QObject *parent = nullptr);
    ~QuickLook() override;

    // Whether our own window shows a file.
    bool shown() const;
    QString shownPath() const { return m_shownPath; }
    QuickLookModel *model() const { return m_model; }
    QQuickWindow *window() const { return m_window; }

    // True when the path passed the access test and a preview was asked for
    // (or closed).
    Q_INVOKABLE bool toggle(const QString &path);
    Q_INVOKABLE void close();

    // Where a preview window of that size goes on a screen whose free area
    // (less panels and docks) is `available`: centred in it, and made smaller
    // where the area is smaller, so that none of it lies off the screen.
    static QRect placedWithin(const QRect &available, const QSize &wanted);

    // Tests: the desktop previewer's bus service name (empty: never asked).
    void setPreviewerServiceForTesting(const QString &service) { m_service = service; }

signals:
    void shownChanged();

private:
    void showOwn(const QString &path);

    QString m_service = QString::fromLatin1(kPreviewerService);
    QString m_shownPath;
    QuickLookModel *m_model = nullptr;
    QPointer<QQuickWindow> m_window;
    std::unique_ptr<QQmlEngine> m_ownEngine; // when no engine made this object
};

} // namespace quimo
