/*
 * Holds the state of a bug report form and sends it. Pasted, dropped and chosen pictures all end
 * in `setScreenshot`, which also clears any earlier attachment problem. `submit` takes a copy of
 * the fields, starts a coroutine on `ProxyClient::sendBugReport` and later publishes the outcome
 * through the state, `changed` and `finished`; while it runs, `canSubmit` blocks a second one.
 * `ScreenshotView` draws the attached picture and tells the layout how tall it wants to be.
 */
#include "BugReportModel.h"

#include "service/ProxyClient.h"
#include "ui/design/NameDisplay.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QQuickWindow>

namespace quimo::bugreportui {

namespace {

// Larger pictures than this are no screenshot; they are not loaded.
constexpr qint64 kMaxImageFileBytes = 64 * 1024 * 1024;

// Empty when the encoder fails, which `submit` treats like having no picture.
std::optional<QByteArray> pngOf(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return png;
}

QImage loadImage(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    QFile file(url.toLocalFile());
    // A named pipe or a device would block the read: only plain files.
    if (!file.open(QIODevice::ReadOnly) || file.isSequential() || file.size() > kMaxImageFileBytes)
        return {};
    QImageReader reader(&file);
    // Applies the orientation stored in the picture, so that a photo taken sideways is attached
    // upright.
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

BugReportModel::BugReportModel(QObject *parent) : QObject(parent) {}

void BugReportModel::setDescription(const QString &text)
{
    if (m_description == text)
        return;
    m_description = text;
    emit changed();
}

void BugReportModel::setUserName(const QString &name)
{
    if (m_userName == name)
        return;
    m_userName = name;
    emit changed();
}

// Only spaces and tabs are trimmed at the ends, and only spaces part the words: "\tAna  Maria "
// gives "Ana", while a tab inside a name stays part of the word. A name of blanks alone gives an
// empty string.
QString BugReportModel::firstNameOf(const QString &userName)
{
    qsizetype start = 0;
    qsizetype end = userName.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(userName.at(start)))
        ++start;
    while (end > start && blank(userName.at(end - 1)))
        --end;
    const QString trimmed = userName.mid(start, end - start);
    const QStringList words = trimmed.split(u' ', Qt::SkipEmptyParts);
    return words.isEmpty() ? trimmed : words.first();
}

QString BugReportModel::firstName() const
{
    return firstNameOf(m_userName);
}

bool BugReportModel::canSubmit() const
{
    return !m_description.trimmed().isEmpty() && !m_submitting;
}

void BugReportModel::setScreenshot(const QImage &image)
{
    // Clearing what is already clear is not announced. A standing problem message counts as
    // something to clear, even without a picture.
    if (image.isNull() && m_screenshot.isNull() && m_attachProblem.isEmpty())
        return;
    m_screenshot = image;
    m_attachProblem.clear();
    emit screenshotChanged();
}

void BugReportModel::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    // The filter has to leave the old window, or Ctrl+V there would still attach pictures to this
    // report.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
    emit windowChanged();
}

bool BugReportModel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // testFlag asks for Control among the modifiers, so Ctrl+Shift+V counts as well.
        if (key->modifiers().testFlag(Qt::ControlModifier) && key->key() == Qt::Key_V)
            pasteImage();
    }
    // Never taken: the focused field pastes its text as usual.
    return QObject::eventFilter(watched, event);
}

bool BugReportModel::pasteImage()
{
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull())
        return false;
    setScreenshot(image);
    return true;
}

// The first address that loads as a picture wins and the rest are ignored, so a mixed drop of a
// text file and a PNG attaches the PNG without complaint. An empty list, as from a cancelled
// chooser, is passed over silently. On failure an earlier screenshot stays attached, and the
// message names the first address only.
bool BugReportModel::attachFiles(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls) {
        const QImage image = loadImage(url);
        if (!image.isNull()) {
            setScreenshot(image);
            return true;
        }
    }
    if (urls.isEmpty())
        return false;
    // Said on screen: a chooser or a drop that attaches nothing without a word
    // reads as a click that did nothing.
    const QString name = urls.constFirst().isLocalFile() ? QFileInfo(urls.constFirst().toLocalFile()).fileName()
                                                        : urls.constFirst().toDisplayString();
    m_attachProblem = QStringLiteral("%1 isn't a picture Quimo can attach. Choose a PNG, JPEG or another image file.")
                          .arg(NameDisplay::text(name));
    emit screenshotChanged();
    return false;
}

void BugReportModel::submit()
{
    if (!canSubmit())
        return;
    // Set before the coroutine starts, so a second click finds `canSubmit` false. Setting the
    // state back to idle takes the previous outcome off the screen.
    m_submitting = true;
    m_state = QStringLiteral("idle");
    emit changed();
    const QString description = m_description.trimmed();
    // A picture that cannot be encoded is left out; the report still goes.
    const std::optional<QByteArray> png = m_screenshot.isNull() ? std::nullopt : pngOf(m_screenshot);
    QPointer<BugReportModel> self(this);
    // Everything is passed as a parameter and nothing captured: parameters are copied into the
    // coroutine's frame, whereas captures would die with the lambda object at the end of this
    // statement, while the sending still waits.
    [](QPointer<BugReportModel> self, QString firstName, QString description,
       std::optional<QByteArray> png) -> QCoro::Task<void> {
        auto sending = ProxyClient::sendBugReport(firstName, description, png);
        const auto sent = co_await sending;
        // A screen left meanwhile never shows the outcome.
        if (!self)
            co_return;
        self->m_submitting = false;
        if (sent) {
            self->m_state = QStringLiteral("success");
            // The form is emptied for a next report, though the user name stays. After a failure
            // the description and picture are kept, so that the person can try again.
            self->m_description.clear();
            self->setScreenshot({});
        } else {
            self->m_state = QStringLiteral("failure");
            // A cause the person can act on is named, as everywhere a failure is told.
            const auto words = sent.error().words();
            self->m_error = words ? words->text : kFailureMessage;
        }
        // The property change goes out first, so whoever handles `finished` finds the form already
        // settled.
        emit self->changed();
        emit self->finished();
    }(self, firstName(), description, png);
}

ScreenshotView::ScreenshotView(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    // The fitted height depends on the width, so a layout bound to it has to hear of each width
    // change.
    connect(this, &QQuickItem::widthChanged, this, &ScreenshotView::fittedHeightChanged);
}

void ScreenshotView::setImage(const QImage &image)
{
    m_image = image;
    emit imageChanged();
    emit fittedHeightChanged();
    update();
}

qreal ScreenshotView::fittedHeight() const
{
    if (m_image.isNull() || m_image.width() == 0)
        return 0;
    // A 1600×900 picture in an item 400 wide wants 225, or less if the maximum is lower. The width
    // is a qreal and comes first, so the division is not an integer one.
    return std::min(m_maximumHeight, width() * m_image.height() / m_image.width());
}

void ScreenshotView::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    // When the maximum height has limited the item, the picture is narrower than it and is
    // centred: 1600×900 in 400×200 is drawn about 356 wide, with some 22 free on either side.
    const QSizeF fitted = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, m_image);
}

} // namespace quimo::bugreportui
