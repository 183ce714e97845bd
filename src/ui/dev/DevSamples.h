#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace quimo::devui {

// The developer tab's preview windows, one of each kind for the life of the
// process: the tab is made afresh each time it is shown, its windows are not.
class DevWindows : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // "mock": the content-access mock window, opened once and brought
    // forward after. "onboarding" and "continuation": a fresh preview of the
    // first-run or welcome-back flow in preview mode (nothing is written),
    // replacing the one open. `settings` is the application's settings object.
    Q_INVOKABLE QObject *show(const QString &kind, QObject *settings);
    // The open window of that kind, or null.
    Q_INVOKABLE QObject *window(const QString &kind) const;

private:
    QMap<QString, QPointer<QObject>> m_windows;
};

} // namespace quimo::devui
