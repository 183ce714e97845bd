#pragma once

#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quimo::projectsui {

// The confirm-before-overwrite hand-off between the rule editors of one
// Projects screen and the screen: an editor never pastes or applies at once,
// it leaves the request (and the action that carries it out) here, and the
// screen runs the action only when the user confirms.
class RuleActionHost : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("one per Projects screen")
    // "" (nothing pending), "apply", "paste" or "empty".
    Q_PROPERTY(QString pending READ pending NOTIFY pendingChanged)
    Q_PROPERTY(QString targetName READ targetName NOTIFY pendingChanged)
    Q_PROPERTY(QString crossProjectSource READ crossProjectSource NOTIFY pendingChanged)

public:
    using QObject::QObject;

    QString pending() const { return m_pending; }
    QString targetName() const { return m_targetName; }
    QString crossProjectSource() const { return m_source; }
    bool hasConfirmAction() const { return bool(m_action) || m_jsAction.isCallable(); }

    // From the rule editors (QML): the request and what confirming runs.
    Q_INVOKABLE void askApply(const QString &targetName, const QJSValue &action);
    Q_INVOKABLE void askPaste(const QString &targetName, const QString &crossProjectSource, const QJSValue &action);
    Q_INVOKABLE void askEmpty();
    // The same from C++.
    void ask(const QString &kind, const QString &targetName, const QString &source, std::function<void()> action);

    // "Yes, apply" / "Yes, paste": the host is cleared before the action runs,
    // and the action runs at most once.
    Q_INVOKABLE void confirm();
    // "Back", "OK" and every other way of closing the sheet.
    Q_INVOKABLE void clear();

signals:
    void pendingChanged();

private:
    void set(const QString &kind, const QString &target, const QString &source);

    QString m_pending;
    QString m_targetName;
    QString m_source;
    std::function<void()> m_action;
    QJSValue m_jsAction;
};

} // namespace quimo::projectsui
