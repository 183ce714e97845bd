#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace quimo {

class ModelContainer;
class ServicesRequestHandler;
class SettingsManager;

// What the start-up work needs of services that are built apart from it. The
// application fills these in as the services exist; a step whose service is
// missing is skipped.

// The arrival engine: inbox watching, the hand-off listener and the banner.
class ArrivalEngineLink
{
public:
    virtual ~ArrivalEngineLink() = default;
    virtual void configure(std::shared_ptr<ModelContainer> container) = 0;
    virtual void startWatching() = 0;
    virtual void stopWatching() = 0;
    // Opens the banner for a spoken or typed question; as a follow-up of the
    // answer the banner shows, when there is one.
    virtual void startHotkeyFromVisibleAnswer() = 0;
    // Opens the banner for a fresh question (the tray's "Speak Now").
    virtual void startHotkey() = 0;
    virtual ServicesRequestHandler *servicesRequestHandler() = 0;
};

class HotkeyLink
{
public:
    virtual ~HotkeyLink() = default;
    // False when the shortcut could not be taken (no grab in this session,
    // or another program holds it).
    virtual bool registerHotkey(quint32 modifiers, quint16 keyCode, std::function<void()> action) = 0;
    virtual void unregister() = 0;
};

class UpdateLink
{
public:
    virtual ~UpdateLink() = default;
    virtual QCoro::Task<void> checkForUpdates() = 0;
    virtual QString currentVersion() const = 0;
};

// Content preparation and the content indexer.
class ContentLink
{
public:
    virtual ~ContentLink() = default;
    virtual void startMonitor() = 0;
    // Returns the handler that runs when content access changes.
    virtual std::function<void()> installAccessObservers(SettingsManager &settings) = 0;
    virtual void refreshIndexIfNeeded() = 0;
};

// The stash folder, its watcher and its lifecycle.
class StashLink
{
public:
    virtual ~StashLink() = default;
    virtual bool ensureStashDirectory() = 0;
    virtual void startWatcher() = 0;
    virtual QCoro::Task<void> purgeExpired(std::shared_ptr<ModelContainer> container) = 0;
};

struct StartupLinks {
    ArrivalEngineLink *arrival = nullptr;
    HotkeyLink *hotkey = nullptr;
    UpdateLink *updates = nullptr;
    ContentLink *content = nullptr;
    StashLink *stash = nullptr;
    std::function<void()> installQuickLook;
    std::function<void()> requestSpeechPermission;
    // A short notice for the person at the screen (a tray message).
    std::function<void(const QString &title, const QString &text)> tellUser;
    std::function<void(std::shared_ptr<ModelContainer>)> setProjectToolContainer;
};

} // namespace quimo
