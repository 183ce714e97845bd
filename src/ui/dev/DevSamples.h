#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace quimo::devui {

// The banner gallery's samples as live banner models, for the developer
// tab's arrival-queue section: every banner state with callbacks that only
// log. Nothing here touches a file, the store or the service.
class BannerSamples : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<QObject *> models READ models CONSTANT)
    Q_PROPERTY(QStringList names READ names CONSTANT)
    // Arrangements of the waiting files behind the banner, as the production
    // tray draws them; the mock shows them without their actions.
    Q_PROPERTY(QList<QObject *> trays READ trays CONSTANT)
    Q_PROPERTY(QList<QObject *> trayDrags READ trayDrags CONSTANT)
    Q_PROPERTY(QStringList trayNames READ trayNames CONSTANT)

public:
    explicit BannerSamples(QObject *parent = nullptr);
    QList<QObject *> models() const { return m_models; }
    QStringList names() const { return m_names; }
    QList<QObject *> trays() const { return m_trays; }
    QList<QObject *> trayDrags() const { return m_trayDrags; }
    QStringList trayNames() const { return m_trayNames; }

private:
    QList<QObject *> m_models;
    QStringList m_names;
    QList<QObject *> m_trays;
    QList<QObject *> m_trayDrags;
    QStringList m_trayNames;
};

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
