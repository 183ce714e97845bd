#include "TextFieldDismissal.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTimer>

namespace quimo {

namespace {

double uptimeSeconds()
{
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(started.nsecsElapsed()) / 1e9;
}

QQuickItem *deepestAt(QQuickItem *item, QPointF scenePos)
{
    // childAt() looks at the children in reverse paint order, so the first hit is
    // the one drawn on top.
    const QPointF local = item->mapFromScene(scenePos);
    QQuickItem *child = item->childAt(local.x(), local.y());
    return child ? deepestAt(child, scenePos) : item;
}

// Whether `scenePos` falls on the part of `item` that is drawn: inside the
// item and inside every ancestor that clips it.
bool showsAt(const QQuickItem *item, QPointF scenePos)
{
    if (!item->contains(item->mapFromScene(scenePos)))
        return false;
    for (const QQuickItem *above = item->parentItem(); above; above = above->parentItem())
        if (above->clip() && !above->contains(above->mapFromScene(scenePos)))
            return false;
    return true;
}

} // namespace

TextFieldDismissFilter::TextFieldDismissFilter(QObject *parent) : QObject(parent), m_clock(uptimeSeconds) {}

TextFieldDismissFilter::~TextFieldDismissFilter()
{
    remove();
}

void TextFieldDismissFilter::install()
{
    if (m_installed || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(this);
    m_installed = true;
}

void TextFieldDismissFilter::remove()
{
    if (!m_installed)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_installed = false;
}

bool TextFieldDismissFilter::isTextInput(const QQuickItem *item)
{
    return item
        && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")
            || item->property("textInputArea").toBool());
}

QQuickItem *TextFieldDismissFilter::itemAt(QQuickWindow *window, QPointF scenePos)
{
    QQuickItem *root = window ? window->contentItem() : nullptr;
    if (!root)
        return nullptr;
    QQuickItem *hit = deepestAt(root, scenePos);
    return hit == root ? nullptr : hit;
}

bool TextFieldDismissFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto *window = qobject_cast<QQuickWindow *>(watched);
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (window && mouse->button() == Qt::LeftButton)
            handlePress(window, mouse->scenePosition(), mouse->timestamp());
    }
    return false; // every click still reaches its target
}

void TextFieldDismissFilter::handlePress(QQuickWindow *window, QPointF scenePos, ulong timestamp)
{
    // Only the first click of a double or triple click counts.
    const bool repeated = m_lastPressWindow == window && timestamp >= m_lastPressTime
        && timestamp - m_lastPressTime <= ulong(QGuiApplication::styleHints()->mouseDoubleClickInterval())
        && (scenePos - m_lastPressPos).manhattanLength() <= QGuiApplication::styleHints()->startDragDistance();
    m_lastPressTime = timestamp;
    m_lastPressPos = scenePos;
    m_lastPressWindow = window;
    if (repeated)
        return;

    QQuickItem *editing = window->activeFocusItem();
    if (!isTextInput(editing))
        return;
    // A press on the field being edited, or on the frame that stands for it,
    // is inside it whatever lies over it: a layer drawn above the field that
    // takes no clicks (a drop area, a faded-out overlay) is not the field's
    // parent, yet the press still reaches the field.
    for (const QQuickItem *item = editing; item; item = item->parentItem())
        if ((item == editing || item->property("textInputArea").toBool()) && showsAt(item, scenePos))
            return;
    for (QQuickItem *item = itemAt(window, scenePos); item; item = item->parentItem())
        if (isTextInput(item))
            return; // inside a text input: focus moves by the usual rules
    if (m_pending)
        return;
    // No second end of editing within 0.6 s of the last one.
    if (m_clock() - m_lastResignTime <= 0.6)
        return;

    m_pending = true;
    QPointer<QQuickWindow> target(window);
    QPointer<QQuickItem> field(editing);
    QTimer::singleShot(m_delayMs, this, [this, target, field] {
        m_pending = false;
        if (!target || !field || target->activeFocusItem() != field || field->window() != target)
            return;
        m_lastResignTime = m_clock();
        // Focus goes to the window's root, so no text input keeps it; the field
        // keeps its text and reports the end of editing as on any focus loss.
        field->setFocus(false);
        if (isTextInput(target->activeFocusItem()))
            target->contentItem()->forceActiveFocus(Qt::MouseFocusReason);
    });
}

TextFieldDismissal::TextFieldDismissal(QObject *parent) : QObject(parent)
{
    m_filter.install();
}

void TextFieldDismissal::setEnabled(bool on)
{
    if (on == m_filter.isInstalled())
        return;
    if (on)
        m_filter.install();
    else
        m_filter.remove();
    emit enabledChanged();
}

} // namespace quimo
