/*
 * Holds one pending confirmation for the Projects screen, together with the C++ or script action
 * that carries it out. The ask methods replace both action slots before set() announces the
 * request, so a listener never sees a new request beside an old action.
 */
#include "RuleActionHost.h"

namespace quimo::projectsui {

void RuleActionHost::set(const QString &kind, const QString &target, const QString &source)
{
    const bool differs = kind != m_pending || target != m_targetName || source != m_source;
    m_pending = kind;
    m_targetName = target;
    m_source = source;
    if (differs)
        emit pendingChanged();
}

void RuleActionHost::askApply(const QString &targetName, const QJSValue &action)
{
    m_action = nullptr;
    m_jsAction = action;
    set(QStringLiteral("apply"), targetName, {});
}

void RuleActionHost::askPaste(const QString &targetName, const QString &crossProjectSource, const QJSValue &action)
{
    m_action = nullptr;
    m_jsAction = action;
    set(QStringLiteral("paste"), targetName, crossProjectSource);
}

void RuleActionHost::askEmpty()
{
    m_action = nullptr;
    m_jsAction = QJSValue();
    set(QStringLiteral("empty"), {}, {});
}

void RuleActionHost::ask(const QString &kind, const QString &targetName, const QString &source, std::function<void()> action)
{
    m_jsAction = QJSValue();
    m_action = std::move(action);
    set(kind, targetName, source);
}

void RuleActionHost::confirm()
{
    // Both actions are taken out before clear() wipes them, so an action that asks again leaves
    // its new request standing. An "empty" request has no action, and confirming it only clears.
    auto action = std::move(m_action);
    QJSValue jsAction = m_jsAction;
    clear();
    if (action)
        action();
    else if (jsAction.isCallable())
        jsAction.call();
}

void RuleActionHost::clear()
{
    m_action = nullptr;
    m_jsAction = QJSValue();
    set({}, {}, {});
}

} // namespace quimo::projectsui
