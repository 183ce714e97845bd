/*
 * Previews one file, through the desktop's previewer over D-Bus or in a QML window of the
 * application's own. `toggle` checks the path, then closes, asks the bus service or falls back to
 * `showOwn`, which builds the window once and gives the path to the model. The model has
 * `QuickLookReader::read` run on a worker pool and takes the result back on the main thread, where
 * a generation number decides whether it still counts. The reader opens the file before judging
 * its path, then reads through that descriptor.
 */
#include "QuickLook.h"

#include "content/ContentExtractor.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "core/ReadUpTo.h"
#include "files/CanonicalPath.h"
#include "ui/answer/AnswerFiles.h"
#include "ui/answer/AnswerPicture.h"
#include "core/FileSizeText.h"
#include "ui/design/SymbolImageProvider.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLocale>
#include <QMimeDatabase>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QGuiApplication>
#include <QScreen>
#include <QStringDecoder>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo {

namespace {

// The path as written, when it is absolute and names the file itself: no
// link on the way and none at the end, no "." or ".." to resolve.
std::optional<QString> unlinkedAbsolute(const QString &path)
{
    // The textual test comes first: "/a/../b" cleans to "/b" and "/a/" to "/a", so both differ
    // from what was written and are turned away before links are looked at.
    if (!path.startsWith(QLatin1Char('/')) || QDir::cleanPath(path) != path)
        return std::nullopt;
    const auto canonical = CanonicalPath::canonicalize(path);
    if (!canonical || *canonical != path)
        return std::nullopt;
    return canonical;
}

// The path when the preview may touch it at all.
std::optional<CheckedPath> previewTarget(const QString &path)
{
    if (!unlinkedAbsolute(path))
        return std::nullopt;
    return AnswerFileAccess::approvedTarget(path);
}

// Text when the bytes are UTF-8 without NUL; a sequence cut at the end of
// what was read is not an error.
std::optional<QString> asText(const QByteArray &bytes, bool cut)
{
    if (bytes.isEmpty() || bytes.contains('\0'))
        return std::nullopt;
    QByteArrayView view(bytes);
    if (cut) {
        // Drop an incomplete trailing sequence: at most three continuation bytes and their lead.
        qsizetype end = view.size();
        // With a euro sign (E2 82 AC) cut after two bytes, 82 is stepped over as a continuation
        // and E2 is then dropped as its lead. An ASCII byte at the end stops the loop with nothing
        // removed.
        for (int back = 0; back < 4 && end > 0; ++back) {
            const uchar c = uchar(view[end - 1]);
            if ((c & 0xC0) == 0x80) {
                --end;
                continue;
            }
            if (c >= 0xC0)
                --end; // a lead whose sequence was cut
            break;
        }
        view = view.first(end);
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(view);
    // The decoding takes place when the result becomes a QString, so the error flag can be asked
    // only after that.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Fills in what can be told without reading the contents. The kind starts as info, and `read`
// raises it only once a picture, pages or text have been obtained, so each early return there
// still gives a usable result.
QuickLookContent facts(const QString &path, const struct statx &st)
{
    QuickLookContent content;
    content.kind = QuickLookContent::Kind::info;
    content.name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    content.size = qint64(st.stx_size);
    content.modified = QDateTime::fromMSecsSinceEpoch(qint64(st.stx_mtime.tv_sec) * 1000 + st.stx_mtime.tv_nsec / 1'000'000);
    // The mask tells whether the file system supplied a birth time; without that bit `created`
    // stays empty rather than showing 1970.
    if (st.stx_mask & STATX_BTIME)
        content.created = QDateTime::fromMSecsSinceEpoch(qint64(st.stx_btime.tv_sec) * 1000 + st.stx_btime.tv_nsec / 1'000'000);
    // MatchExtension goes by the name alone, so this also works for a file whose contents may not
    // be read.
    content.mimeType = QMimeDatabase().mimeTypeForFile(content.name, QMimeDatabase::MatchExtension).name();
    return content;
}

} // namespace

// Works from strict to generous: refused, then missing, then facts only, then contents. The
// contents are tried as PDF, picture and text in that order, and whatever fits none of them keeps
// the facts.
QuickLookContent QuickLookReader::read(const QString &path, QSize box)
{
    QuickLookContent refused;
    refused.kind = QuickLookContent::Kind::refused;
    refused.name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A path ending in a slash has no file name to open, which also rules out "/" itself.
    if (!path.startsWith(QLatin1Char('/')) || slash == path.size() - 1)
        return refused;
    // Where the file is, first: a missing file is told apart from a refused
    // one only inside the approved folders.
    auto dir = FileOps::openDirectoryNoLinks(AT_FDCWD, slash == 0 ? QStringLiteral("/") : path.left(slash));
    const QByteArray name = QFile::encodeName(path.mid(slash + 1));
    // O_NOFOLLOW makes a link in the last component fail, and the directory descriptor covers the
    // components before it. O_NONBLOCK keeps the open from waiting on a named pipe that has no
    // writer, and O_NOCTTY keeps a terminal from becoming the controlling one.
    FileOps::Descriptor fd(dir ? ::openat(dir->get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)
                               : -1);
    const int openError = fd.valid() ? 0 : (dir ? errno : ENOENT);
    // The parent folder is what gets tested, as the file itself is not there. For "/x" the slash
    // is at 0, and the maximum with 1 makes the tested folder "/" instead of an empty string. When
    // the folder could not be opened either, `dir` is empty and the answer is refused.
    if (openError == ENOENT && dir && AnswerFileAccess::approvedTarget(path.left(std::max<qsizetype>(slash, 1)))) {
        QuickLookContent missing;
        missing.name = refused.name;
        return missing; // Kind::missing
    }
    const auto target = fd.valid() ? previewTarget(path) : std::nullopt;
    if (!target)
        return refused; // a link (ELOOP), outside the approved folders, or unopenable
    struct statx st {};
    // The empty name with AT_EMPTY_PATH asks about the open descriptor, not the path, so the facts
    // belong to the same file even if the path is renamed or replaced meanwhile.
    if (::statx(fd.get(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return refused;
    if (!S_ISREG(st.stx_mode)) {
        // A folder or anything else shows its facts only.
        QuickLookContent content = facts(path, st);
        // The type found by `facts` comes from the name, so a folder called "photos.zip" would
        // otherwise carry an archive's type and icon.
        if (S_ISDIR(st.stx_mode))
            content.mimeType = QStringLiteral("inode/directory");
        return content;
    }
    QuickLookContent content = facts(path, st);
    if (!AnswerFileAccess::mayRead(*target))
        return content; // inside the approved folders, but its contents are not ours to read
    QFile file;
    // `fd` stays the owner: DontCloseHandle keeps the QFile from closing a descriptor that is
    // closed again when `fd` goes out of scope.
    if (!file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return content;
    const QByteArray head = readUpTo(fd.get(), 8);
    // Recognised by its first bytes, whatever the extension says. Each way out of this branch
    // returns, so a PDF that is too large or yields no page shows its facts and never its raw
    // bytes as text.
    if (head.startsWith("%PDF-")) {
        if (content.size <= kMaxDocumentBytes) {
            content.images = ContentExtractor::pdfLeadingPageImages(readUpTo(fd.get(), content.size), box, kMaxPages);
            if (!content.images.isEmpty())
                content.kind = QuickLookContent::Kind::pages;
        }
        return content;
    }
    if (content.size <= AnswerPicture::kMaxFileBytes && !QImageReader::imageFormat(&file).isEmpty()) {
        // Finding the format may have moved the read position; decoding has to start at the first
        // byte.
        file.seek(0);
        AnswerPicture::Decoded decoded = AnswerPicture::decodeImage(file, box, false);
        if (!decoded.image.isNull()) {
            content.images = {std::move(decoded.image)};
            content.kind = QuickLookContent::Kind::image;
            return content;
        }
        // A picture that does not decode is not the end: it goes on to the text test, which turns
        // most binary data away at its first NUL.
        if (!decoded.refusal.isEmpty())
            Log::info(QStringLiteral("QuickLook"), decoded.refusal);
    }
    const QByteArray bytes = readUpTo(fd.get(), kTextBytes);
    // A file of 100 KiB gives 64 KiB of bytes, so it counts as cut and may end inside a character.
    // An empty file is not text and keeps its facts.
    if (auto text = asText(bytes, content.size > bytes.size())) {
        content.text = std::move(*text);
        content.kind = QuickLookContent::Kind::text;
    }
    return content;
}

// The view model.

void QuickLookModel::setPath(const QString &path)
{
    // The generation is 0 until the first call, so that a first path is read even when it equals
    // the initial empty one. Later, setting the same path again keeps the content already there.
    if (path == m_path && m_generation > 0)
        return;
    m_path = path;
    // Each accepted path takes a new number. If A is number 1 and B number 2, a late result for A
    // finds 2 in the model and is dropped.
    const quint64 generation = ++m_generation;
    m_pending = true;
    m_content = {};
    emit pathChanged();
    emit changed();
    // The worker only carries this pointer along. It is tested and followed in the queued call on
    // the main thread, because the model may be destroyed while the file is being read.
    QPointer<QuickLookModel> self(this);
    AnswerFileAccess::pool().start([self, generation, path] {
        QuickLookContent content = QuickLookReader::read(path, kBox);
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, content = std::move(content)]() mutable {
                if (self && self->m_generation == generation)
                    self->apply(std::move(content));
            },
            Qt::QueuedConnection);
    });
}

void QuickLookModel::apply(QuickLookContent content)
{
    m_pending = false;
    m_content = std::move(content);
    emit changed();
}

QString QuickLookModel::state() const
{
    if (m_pending)
        return QStringLiteral("pending");
    // There is no default case, so that the compiler can warn when a new kind has no name here.
    // QML sees these strings and not the enum.
    switch (m_content.kind) {
    case QuickLookContent::Kind::image: return QStringLiteral("image");
    case QuickLookContent::Kind::pages: return QStringLiteral("pages");
    case QuickLookContent::Kind::text: return QStringLiteral("text");
    case QuickLookContent::Kind::info: return QStringLiteral("info");
    case QuickLookContent::Kind::missing: return QStringLiteral("missing");
    case QuickLookContent::Kind::refused: return QStringLiteral("refused");
    }
    return QString();
}

QString QuickLookModel::sizeText() const
{
    // A null modification time marks content for which `facts` never ran (missing or refused); its
    // size of 0 would otherwise read as an empty file.
    if (m_pending || m_content.modified.isNull())
        return QString();
    return FileSizeText::text(m_content.size);
}

QString QuickLookModel::modifiedText() const
{
    return m_content.modified.isNull() ? QString() : QLocale().toString(m_content.modified, QLocale::ShortFormat);
}

QString QuickLookModel::createdText() const
{
    return m_content.created ? QLocale().toString(*m_content.created, QLocale::ShortFormat) : QString();
}

QString QuickLookModel::iconSource() const
{
    return m_content.mimeType.isEmpty() ? QString() : QStringLiteral("image://fileicon/") + m_content.mimeType;
}

// One picture.

QuickLookImage::QuickLookImage(QQuickItem *parent) : QQuickPaintedItem(parent) {}

void QuickLookImage::setModel(QuickLookModel *model)
{
    if (m_model == model)
        return;
    // The old model's signals must be cut, or its changes would go on repainting this item.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (m_model)
        connect(m_model, &QuickLookModel::changed, this, [this] { update(); });
    emit modelChanged();
    update();
}

void QuickLookImage::setIndex(int index)
{
    if (m_index == index)
        return;
    m_index = index;
    emit indexChanged();
    update();
}

void QuickLookImage::paint(QPainter *painter)
{
    // An index outside the list gives a null image, as does a missing model, and nothing is drawn.
    const QImage image = m_model ? m_model->image(m_index) : QImage();
    if (image.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = boundingRect();
    // A 900×600 picture in a 300×300 item is shown at 300×200, and the centring below puts it 50
    // from the top.
    const QSizeF shown = QSizeF(image.size()).scaled(bounds.size(), Qt::KeepAspectRatio);
    painter->drawImage(QRectF(bounds.x() + (bounds.width() - shown.width()) / 2,
                              bounds.y() + (bounds.height() - shown.height()) / 2, shown.width(), shown.height()),
                       image);
}

// The coordinator.

QuickLook::QuickLook(QObject *parent) : QObject(parent), m_model(new QuickLookModel(this)) {}

QuickLook::~QuickLook()
{
    // The window belongs to the engine's objects; it goes before the engine does.
    delete m_window.data();
}

bool QuickLook::shown() const
{
    return m_window && m_window->isVisible();
}

// Only our own window is known to be open or not, so the closing branch concerns that one alone.
// With the bus service the answer is true as soon as the call is sent, before it is known who will
// show the file.
bool QuickLook::toggle(const QString &path)
{
    if (!previewTarget(path)) {
        Log::info(QStringLiteral("QuickLook"), QStringLiteral("preview refused: path outside approved folders or through a link"));
        return false;
    }
    if (shown() && m_shownPath == path) {
        close();
        return true;
    }
    if (m_service.isEmpty()) {
        showOwn(path);
        return true;
    }
    // The desktop's previewer shows it, toggling by itself; when it does not
    // answer, our own window does.
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, QString::fromLatin1(kPreviewerPath), m_service,
                                                       QStringLiteral("ShowFile"));
    call << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) << 0 << true;
    // Asynchronous, so the interface does not wait; after 3000 ms without a reply the call counts
    // as failed and our window opens. On success our window is closed, since an earlier fallback
    // may have left it open.
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, path](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (w->isError())
            showOwn(path);
        else
            close();
    });
    return true;
}

void QuickLook::close()
{
    // Worked out before hiding, because the window's visibleChanged handler clears `m_shownPath`
    // on the way.
    const bool was = shown() || !m_shownPath.isEmpty();
    if (m_window)
        m_window->hide();
    m_shownPath.clear();
    if (was)
        emit shownChanged();
}

QRect QuickLook::placedWithin(const QRect &available, const QSize &wanted)
{
    // Room is kept for the window manager's frame around it.
    constexpr int kFrame = 40;
    // For a free area of 800×500 at the origin and a wanted 720×560, the size becomes 720×460 and
    // the corner lands at (40, 20). The lower bound of 1 keeps the size valid on an area smaller
    // than the frame allowance.
    const QSize size(std::max(1, std::min(wanted.width(), available.width() - kFrame)),
                     std::max(1, std::min(wanted.height(), available.height() - kFrame)));
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(available.center());
    return placed;
}

// Builds the window on first use and reuses it afterwards. If building fails, `m_shownPath` is
// left alone and the next call tries again.
void QuickLook::showOwn(const QString &path)
{
    if (!m_window) {
        // An object made from C++ has no QML engine. It then gets its own, kept in a member
        // because the window needs it for as long as it lives.
        QQmlEngine *engine = qmlEngine(this);
        if (!engine) {
            if (!m_ownEngine) {
                m_ownEngine = std::make_unique<QQmlEngine>();
                installDesignSystem(*m_ownEngine);
                installAnswerViews(*m_ownEngine);
            }
            engine = m_ownEngine.get();
        }
        QQmlComponent component(engine);
        component.setData("import Quimo.Banner\nQuickLookWindow {}\n", QUrl(QStringLiteral("qrc:/quimo/quicklook-window.qml")));
        QObject *object = component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(m_model)},
                                                                 {QStringLiteral("coordinator"), QVariant::fromValue(this)}});
        m_window = qobject_cast<QQuickWindow *>(object);
        if (!m_window) {
            Log::error(QStringLiteral("QuickLook"), QStringLiteral("preview window failed: %1").arg(component.errorString()));
            delete object;
            return;
        }
        // Covers a window closed by other means than `close`, such as its title bar: the path is
        // forgotten, so the next `toggle` opens it again.
        connect(m_window, &QWindow::visibleChanged, this, [this](bool visible) {
            if (!visible && !m_shownPath.isEmpty()) {
                m_shownPath.clear();
                emit shownChanged();
            }
        });
    }
    m_model->setPath(path);
    m_shownPath = path;
    // A visible window keeps its place and size and merely changes its file.
    if (!m_window->isVisible()) {
        // On the screen the person works on (the window that has the
        // keyboard), never partly past its edges.
        QWindow *focused = QGuiApplication::focusWindow();
        QScreen *screen = focused && focused != m_window ? focused->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            m_window->setScreen(screen);
            m_window->setGeometry(placedWithin(screen->availableGeometry(), QSize(720, 560)));
        }
    }
    m_window->show();
    m_window->requestActivate();
    emit shownChanged();
}

} // namespace quimo
