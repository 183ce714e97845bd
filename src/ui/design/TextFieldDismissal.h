#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQuickItem;
class QQuickWindow;

namespace quimo {

// Ends text editing when the user clicks outside every text input: an
// application event filter that watches left presses in every Quick window and,
// while a text field or editor has the keyboard focus, takes the focus away a
// moment later. Clicks are never consumed: they still reach their target.
//
// An item that is not itself a text input but should count as one (a tag field
// frame that hands its clicks to the field inside) sets the dynamic property
// "textInputArea" to true.
class TextFieldDismissFilter : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<double()>; // seconds, monotonic

    explicit TextFieldDismissFilter(QObject *parent = nullptr);
    ~TextFieldDismissFilter() override;

    // Installs the filter on the application; a second call does nothing.
    void install();
    void remove();
    bool isInstalled() const { return m_installed; }

    bool isPending() const { return m_pending; }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setDelay(int milliseconds) { m_delayMs = milliseconds; }

    static bool isTextInput(const QQuickItem *item);
    // The topmost visible item of `window` at `scenePos`, or null.
    static QQuickItem *itemAt(QQuickWindow *window, QPointF scenePos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void handlePress(QQuickWindow *window, QPointF scenePos, ulong timestamp);

    bool m_installed = false;
    bool m_pending = false;
    double m_lastResignTime = -1e9;
    int m_delayMs = 200;
    Clock m_clock;
    // The press before, to leave the later clicks of a double click alone.
    ulong m_lastPressTime = 0;
    QPointF m_lastPressPos;
    QPointer<QQuickWindow> m_lastPressWindow;
};

// The filter for QML: present while the item that holds it exists and is
// enabled, e.g. `TextFieldDismissal {}` inside the main content.
class TextFieldDismissal : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    explicit TextFieldDismissal(QObject *parent = nullptr);

    bool enabled() const { return m_filter.isInstalled(); }
    void setEnabled(bool on);
    TextFieldDismissFilter &filter() { return m_filter; }

signals:
    void enabledChanged();

private:
    TextFieldDismissFilter m_filter;
};

} // namespace quimo
