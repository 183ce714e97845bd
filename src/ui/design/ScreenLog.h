#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <atomic>

namespace quimo {

// Writes "on screen: <what>" to the log, under its component's name, once
// the frame that shows a change has reached the screen: what a person saw,
// and when, can be read back from the log (and timed from the input that
// caused it). Only the last change before a frame is written.
class ScreenLog : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString component READ component WRITE setComponent NOTIFY componentChanged)

public:
    explicit ScreenLog(QQuickItem *parent = nullptr);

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
    QString m_pending;
    QPointer<QQuickWindow> m_window;
    // Frames taken from the scene so far (counted on the render thread,
    // while this one waits), and the count when the change was asked to be
    // logged: only a frame taken after it shows the change.
    std::atomic<qint64> m_synced = 0;
    std::atomic<qint64> m_pendingAfter = -1;
};

} // namespace quimo
