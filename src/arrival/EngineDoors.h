#pragma once

#include "ArrivalQueueTray.h"
#include "DetectedFile.h"
#include "EngineState.h"

#include "files/StashManager.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

// What a screen, the tray or the banner may call of the arrival engine: one
// narrow door each. The engine is every door; a caller keeps only the door it
// needs, and everything else of the engine stays the engine's own.

namespace quimo {

// The tray's queue: its rows and what the tray may do with them.
class TrayDoor
{
public:
    virtual ~TrayDoor() = default;
    virtual const ArrivalQueueState &waitingFiles() const = 0;
    virtual ArrivalQueueActions makeQueueActions() = 0;
};

// The inbox card's Stash and the Stash screen's Sort.
class StashDoor
{
public:
    virtual ~StashDoor() = default;
    // What became of one Stash: nothing when the file is in the Stash, else why not.
    using StashDone = std::function<void(const std::optional<StashError> &failure)>;
    // Stashes the file without a banner; returns at once, and `done` is
    // called when the stash has ended.
    virtual void stashFromInbox(const DetectedFile &file, StashDone done = {}) = 0;
    // The file goes through the arrival banner again; ends with that flow.
    virtual QCoro::Task<void> handleStashFileAndWait(DetectedFile file) = 0;
};

// A screen's files: one to sort now, or files dropped onto the window.
class ScreenDoor
{
public:
    virtual ~ScreenDoor() = default;
    virtual void handleDetectedFileFromDashboard(const DetectedFile &file) = 0;
    virtual void handleDroppedURLs(const QList<QUrl> &urls) = 0;
};

// The file manager's hand-off, as its confirmation sheet sees it.
class HandoffDoor
{
public:
    virtual ~HandoffDoor() = default;
    virtual const FileManagerHandoff &handoffRequest() const = 0;
    virtual void confirmFileManagerSortRequest() = 0;
    virtual void cancelFileManagerSortRequest() = 0;
};

// The question key and the banner's Ask Again.
class HotkeyDoor
{
public:
    virtual ~HotkeyDoor() = default;
    virtual void startHotkey() = 0;
    virtual void startHotkeyFromVisibleAnswer() = 0;
    // "voice" or "type".
    virtual void startHotkeyWithInput(const QString &inputMode) = 0;
};

} // namespace quimo
