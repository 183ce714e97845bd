#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <mutex>

namespace quimo {

// Writes "on screen: <what>" to the log, under its component's name, once
// the frame that shows a change has reached the screen: what a person saw,
// and when, can be read back from the log (and timed from the input that
// caused it). Only the last change before a frame is written. The line is
// written as the frame is handed to the screen, on the thread that draws it,
// so that work the main thread takes up meanwhile does not make it late.
class ScreenLog : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString component READ component WRITE setComponent NOTIFY componentChanged)

public:
    explicit ScreenLog(QQuickItem *parent = nullptr);
    ~ScreenLog() override;

    QString component() const { return m_component; }
    void setComponent(const QString &component);

    // Logs `what` with the next frame of this item's window.
    Q_INVOKABLE void onNextFrame(const QString &what);

signals:
    void componentChanged();
    // The frame showing `what` reached the screen (just logged).
    void onScreen(const QString &what);

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void frameSwapped();

    QString m_component;
    QPointer<QQuickWindow> m_window;
    // Frames taken from the scene so far (counted on the render thread,
    // while this one waits).
    std::atomic<qint64> m_synced = 0;
    // What is to be written, under its component's name, and the count of
    // frames when it was asked for: only a frame taken after it shows the
    // change. Shared with the render thread.
    std::mutex m_mutex;
    QString m_pending;
    QString m_pendingComponent;
    qint64 m_pendingAfter = -1;
};

} // namespace quimo
