#include "KeyboardModality.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

namespace quimo {

KeyboardModality::KeyboardModality()
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        setParent(app);
        app->installEventFilter(this);
    }
}

KeyboardModality &KeyboardModality::instance()
{
    // Owned by the application once there is one, so it goes with it.
    static KeyboardModality *modality = new KeyboardModality;
    return *modality;
}

void KeyboardModality::setActive(bool on)
{
    if (on == m_active)
        return;
    m_active = on;
    emit activeChanged();
}

bool KeyboardModality::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        // A modifier held alone (Ctrl before a click) is not keyboard work.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt && key != Qt::Key_Meta
            && key != Qt::Key_Super_L && key != Qt::Key_Super_R)
            setActive(true);
        break;
    }
    // A shortcut matched takes its key press before anyone sees it: Ctrl and
    // a digit switching screens is keyboard work all the same.
    case QEvent::Shortcut:
        setActive(true);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        setActive(false);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quimo
