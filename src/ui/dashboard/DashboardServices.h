#pragma once

#include "ui/history/HistoryListModel.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace quimo {

class InboxWatchStatus;
class ModelContainer;
class ScreenDoor;
class SettingsManager;
class StashDoor;

// What the application hands the dashboard.
class DashboardServices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("handed in by the application")
    // The recent-activity rows act through the History screen's services.
    Q_PROPERTY(quimo::HistoryScreenServices *history READ history CONSTANT)
    Q_PROPERTY(QObject *settings READ settingsObject CONSTANT)

public:
    explicit DashboardServices(QObject *parent = nullptr) : QObject(parent) {}

    HistoryScreenServices *history() const { return historyServices; }
    QObject *settingsObject() const;

    std::shared_ptr<ModelContainer> container;
    HistoryScreenServices *historyServices = nullptr;
    // The user's name and the inbox folders (null: none, and the defaults'
    // inbox folders for every listing).
    SettingsManager *settings = nullptr;
    // Whether each inbox is watched (null: every one counts as watched).
    InboxWatchStatus *watchStatus = nullptr;
    ScreenDoor *screenDoor = nullptr; // "Ask Quimo"
    StashDoor *stashDoor = nullptr;   // "Stash"
    std::function<int()> vaultRetentionDays;
    // "View in your file manager" (null: the desktop's file manager).
    std::function<void(const QString &folder)> openFolder;
    // Called on the worker before a listing, with its folders; a test holds
    // one back here to let a newer one overtake it.
    std::function<void(const QStringList &)> scanningOnWorker;

signals:
    // An inbox watcher saw an entry arrive, settle or leave.
    void inboxChanged();
};

} // namespace quimo
