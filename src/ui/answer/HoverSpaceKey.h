#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace quimo {

// Space for the file under the pointer. While `armed` (the pointer rests on
// the file), a Space press that reaches this item's window is taken before any
// item sees it and reported as `pressed`, whichever item has the keyboard
// focus; only a text field that holds text keeps it, so the space is typed.
class HoverSpaceKey : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool armed READ armed WRITE setArmed NOTIFY armedChanged)
public:
    explicit HoverSpaceKey(QQuickItem *parent = nullptr) : QQuickItem(parent) {}
    ~HoverSpaceKey() override;

    bool armed() const { return m_armed; }
    void setArmed(bool armed);

    // Whether `focus` is a text field or text area with text in it.
    static bool holdsTypedText(const QObject *focus);

signals:
    void armedChanged();
    void pressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void listen(QQuickWindow *current);

    bool m_armed = false;
    QPointer<QQuickWindow> m_listened;
};

} // namespace quimo
