#pragma once

#include <QObject>

namespace quimo {

// Whether the person is working with the keyboard: true from a key press
// until the next press of a pointer button or touch. The focus look shows
// only then, so that a click, which also gives a control focus, draws no
// ring, while Tab and the arrows always show where they went. One for the
// process: every window and engine shares it.
class KeyboardModality : public QObject
{
    Q_OBJECT
public:
    static KeyboardModality &instance();
    bool active() const { return m_active; }
    void setActive(bool on);

signals:
    void activeChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    KeyboardModality();
    bool m_active = false;
};

} // namespace quimo
