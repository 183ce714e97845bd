#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QQuickWindow>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>



namespace quimo::bugreportui {

// The bug report screen's state: the description, the one optional
// screenshot, and the send cycle (ready, sending, sent, failed). The report
// goes to the hosted service through the service client; nothing is kept
// once the screen goes.
class BugReportModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY changed)
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY changed)
    Q_PROPERTY(QString firstName READ firstName NOTIFY changed)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
    Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY changed)
    // "idle", "success" or "failure": the outcome of the last send.
    Q_PROPERTY(QString submitState READ submitState NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool hasScreenshot READ hasScreenshot NOTIFY screenshotChanged)
    Q_PROPERTY(QImage screenshot READ screenshot NOTIFY screenshotChanged)
    // Why the last file chosen or dropped was not attached (it is no picture
    // Quimo can read); empty once a picture is attached or the zone is cleared.
    Q_PROPERTY(QString attachProblem READ attachProblem NOTIFY screenshotChanged)
    // Ctrl+V anywhere in this window attaches an image from the clipboard;
    // the key still reaches the focused field, so text pastes as usual.
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    static inline const QString kFailureMessage = QStringLiteral("Couldn't send. Try again in a moment.");

    explicit BugReportModel(QObject *parent = nullptr);

    QString description() const { return m_description; }
    void setDescription(const QString &text);
    QString userName() const { return m_userName; }
    void setUserName(const QString &name);
    QString firstName() const;
    bool canSubmit() const;
    bool isSubmitting() const { return m_submitting; }
    QString submitState() const { return m_state; }
    QString errorMessage() const { return m_error; }
    bool hasScreenshot() const { return !m_screenshot.isNull(); }
    QImage screenshot() const { return m_screenshot; }
    QString attachProblem() const { return m_attachProblem; }
    void setScreenshot(const QImage &image);
    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);

    // The first word of a user name: spaces and tabs trimmed from both ends,
    // then split at spaces only.
    static QString firstNameOf(const QString &userName);

    Q_INVOKABLE void submit();
    Q_INVOKABLE void removeScreenshot() { setScreenshot({}); }
    // The first of the dropped or chosen locations that loads as an image
    // becomes the screenshot; false when none does, and `attachProblem` then
    // names the first of them (the screenshot stays as it was).
    Q_INVOKABLE bool attachFiles(const QList<QUrl> &urls);
    // The clipboard's image, if it holds one.
    Q_INVOKABLE bool pasteImage();

signals:
    void changed();
    void screenshotChanged();
    void windowChanged();
    // A send finished (for tests and the screen's own status).
    void finished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_description;
    QString m_userName;
    bool m_submitting = false;
    QString m_state = QStringLiteral("idle");
    QString m_error;
    QImage m_screenshot;
    QString m_attachProblem;
    QPointer<QQuickWindow> m_window;
};

// Draws the model's screenshot scaled to fit, keeping its aspect ratio.
class ScreenshotView : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
    // The height the image takes at this width, at most `maximumHeight`.
    Q_PROPERTY(qreal fittedHeight READ fittedHeight NOTIFY fittedHeightChanged)
    Q_PROPERTY(qreal maximumHeight MEMBER m_maximumHeight NOTIFY fittedHeightChanged)

public:
    explicit ScreenshotView(QQuickItem *parent = nullptr);
    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    qreal fittedHeight() const;
    void paint(QPainter *painter) override;

signals:
    void imageChanged();
    void fittedHeightChanged();

private:
    QImage m_image;
    qreal m_maximumHeight = 260;
};

} // namespace quimo::bugreportui
