#pragma once

#include "DetectedFile.h"
#include "NotificationState.h"

#include "files/SortRequestOrigin.h"

#include <QList>
#include <QSet>
#include <QUrl>

#include <memory>
#include <optional>

namespace quimo {

struct ArrivalQueueRow;

// How the instruction of a group batch is obtained.
enum class GroupCapture { spoken, typed, none };

// The record of the operation behind the current banner (made by the banner
// presentation). The intake only withdraws a file that left the inbox, so
// that the running operation no longer reports on it.
class NotificationOperation
{
public:
    virtual ~NotificationOperation() = default;
    virtual void withdraw(const QString &path) = 0;
};

// What the arrival intake calls of the engine's other flows: the per-arrival
// sort flow, the banner presentation and the voice capture. They are built
// with those flows; until then nothing is installed and these calls do
// nothing. Every call runs on the main thread.
class ArrivalFlowLinks
{
public:
    virtual ~ArrivalFlowLinks() = default;

    // The per-arrival flow of one file.
    virtual void handleFileAppeared(const DetectedFile &file, bool skipBatchIntercept, bool knownStable, bool forceWaitMode,
                                    SortRequestOrigin origin) = 0;
    // Ends whatever the banner was doing for a single file.
    virtual void cancelInFlightSingleSort() = 0;
    // Sorts a group as one batch.
    virtual void startAllAtOnceBatchTask(const QList<DetectedFile> &files, GroupCapture capture, bool explicitRequest) = 0;
    // A new operation record for the banner over these files.
    virtual std::shared_ptr<NotificationOperation> makeOperation(const QList<QUrl> &urls, const QSet<QString> &stablePaths) = 0;

    // Banner presentation.
    virtual void show(const NotificationState &state) = 0;
    virtual void dismiss() = 0;
    virtual void copyDragChanged(bool active) = 0;
    virtual void stashGroup(const QList<DetectedFile> &files) = 0;

    // Voice capture.
    virtual void cancelTypedTextSubmission() = 0;
    virtual bool microphonePermissionGranted() = 0;
};

// The banner panel's side that the intake uses: the tray's rows and picks.
class BannerWindowLink
{
public:
    virtual ~BannerWindowLink() = default;
    virtual void updateQueue(const QList<ArrivalQueueRow> &rows, const std::optional<QSet<QUuid>> &picking) = 0;
};

// The drag-a-copy coordinator of the banner's files.
class DragCopyLink
{
public:
    virtual ~DragCopyLink() = default;
    virtual void activate(const QList<QUrl> &urls, const QSet<QString> &stablePaths) = 0;
    virtual void markStable(const QUrl &url) = 0;
    virtual bool handlesSourceLoss(const QUrl &url) = 0;
    virtual void retain(const QList<QUrl> &urls) = 0;
};

// The banner's voice capture.
class SpeechLink
{
public:
    virtual ~SpeechLink() = default;
    virtual void stopListening() = 0;
};

// The hotkey path: a spoken or typed question on the banner.
class HotkeyQuestionLink
{
public:
    virtual ~HotkeyQuestionLink() = default;
    // A fresh question (the tray's "Speak Now").
    virtual void startHotkey() = 0;
    // A question that follows up the answer the banner shows, when there is one.
    virtual void startHotkeyFromVisibleAnswer() = 0;
};

} // namespace quimo
