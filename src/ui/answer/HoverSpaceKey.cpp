/*
 * Takes Space presses from a whole window through an event filter. Arming, disarming and changing
 * windows all go through listen, which moves the filter, so at most one window carries it at a
 * time. The filter passes on everything but a first, unmodified press of Space.
 */
#include "HoverSpaceKey.h"

#include <QKeyEvent>

namespace quimo {

HoverSpaceKey::~HoverSpaceKey()
{
    if (m_listened)
        m_listened->removeEventFilter(this);
}

void HoverSpaceKey::setArmed(bool armed)
{
    if (m_armed == armed)
        return;
    m_armed = armed;
    listen(window());
    emit armedChanged();
}

bool HoverSpaceKey::holdsTypedText(const QObject *focus)
{
    if (!focus || !(focus->inherits("QQuickTextInput") || focus->inherits("QQuickTextEdit")))
        return false;
    return !focus->property("text").toString().isEmpty();
}

void HoverSpaceKey::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // An item armed before it is in a window gets its filter here, and one that changes windows
    // leaves none on the old one.
    if (change == ItemSceneChange)
        listen(value.window);
}

// The filter sits on the window only while armed, so a window full of files
// costs nothing per key press.
void HoverSpaceKey::listen(QQuickWindow *current)
{
    QQuickWindow *wanted = m_armed ? current : nullptr;
    if (m_listened == wanted)
        return;
    if (m_listened)
        m_listened->removeEventFilter(this);
    m_listened = wanted;
    if (wanted)
        wanted->installEventFilter(this);
}

bool HoverSpaceKey::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_listened || event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // A held Space counts once, as its repeats are passed on.
    if (key->key() != Qt::Key_Space || key->modifiers() != Qt::NoModifier || key->isAutoRepeat()
        || holdsTypedText(m_listened->focusObject()))
        return false;
    emit pressed();
    return true;
}

} // namespace quimo
