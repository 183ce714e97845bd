#pragma once

#include "ArrivalQueueTray.h"
#include "BannerBindingState.h"
#include "BannerPresentation.h"
#include "DetectedFile.h"
#include "NotificationState.h"

#include "files/SortRequestOrigin.h"

#include "core/CancellationToken.h"

#include <QList>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quimo {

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

    // Banner presentation the arrival flows ask for once a result is shown:
    // the countdown (`scaled`: times the user's banner speed) and the Stash
    // choice of a waiting single file. Nothing happens until it is installed.
    virtual void scheduleAutoDismiss(double seconds, bool scaled)
    {
        (void)seconds;
        (void)scaled;
    }
    virtual void stash() {}
};

// The banner window as the engine drives it: one panel for the engine's
// whole life. The window owns the binding state the capture loop writes.
class BannerWindowLink
{
public:
    virtual ~BannerWindowLink() = default;
    // The tray's rows and the current pick set.
    virtual void updateQueue(const QList<ArrivalQueueRow> &rows, const std::optional<QSet<QUuid>> &picking) = 0;
    // How many known arrivals wait beyond the queue's rows.
    virtual void updateQueueBeyond(int waiting) { (void)waiting; }
    // Shows the banner for a state, or updates the one on screen in place.
    virtual void updateBanner(const BannerUpdate &update) { (void)update; }
    // Slides the banner out; `completion` runs once it is gone, never when a
    // newer update took the banner back meanwhile.
    virtual void dismiss(std::function<void()> completion)
    {
        if (completion)
            completion();
    }
    // The window's hover, settings and Escape events, assigned after every update.
    virtual void setEvents(BannerWindowEvents events) { (void)events; }
    // The capture values the views draw; null until a window exists.
    virtual BannerBindingState *bannerState() { return nullptr; }
    // The tray's actions, assigned once before the first banner.
    virtual void setQueueActions(ArrivalQueueActions actions) { (void)actions; }
};

// Which drag copies a sort must wait for before it changes the files.
struct SortCopyMembership {
    enum class Kind {
        noCopy,   // the files have no drag copy: nothing to wait for
        members,  // wait for the copies in `ids`
        replaced, // the files' copy was replaced or cancelled since: the sort must not go on
    };
    Kind kind = Kind::noCopy;
    QSet<QUuid> ids;
};

// The drag-a-copy coordinator of the banner's files.
class DragCopyLink
{
public:
    virtual ~DragCopyLink() = default;
    // The banner's files, each with the kind its door read from the entry
    // itself (a folder has no extension, whatever its name says).
    virtual void activate(const QList<DetectedFile> &files, const QSet<QString> &stablePaths) = 0;
    virtual void markStable(const QUrl &url) = 0;
    virtual bool handlesSourceLoss(const QUrl &url) = 0;
    virtual void retain(const QList<QUrl> &urls) = 0;
    // The copies of these files that a sort waits for.
    virtual SortCopyMembership sortCopyMembership(const QList<QUrl> &urls)
    {
        (void)urls;
        return {};
    }
    // Waits (at most `budget`) for the copies to be ready or failed; false
    // only when a copy was replaced or cancelled meanwhile.
    virtual QCoro::Task<bool> finishOptionalCopyBeforeSort(QList<QUrl> urls, QSet<QUuid> expectedIDs,
                                                          std::chrono::milliseconds budget)
    {
        (void)urls;
        (void)expectedIDs;
        (void)budget;
        co_return true;
    }
    // The banner closed: every item goes and every preparation stops.
    virtual void reset() {}
    // The engine's own move of the file (a stash) begins: its disappearance
    // from the inbox is held back while it runs. Answers the copy's id, none
    // when the file has no copy.
    virtual std::optional<QUuid> beginOwnedMove(const QUrl &url)
    {
        (void)url;
        return std::nullopt;
    }
    // Ends it; a failed move answers whether a loss of the file was held
    // back meanwhile (the caller then reports it lost after all).
    virtual bool finishOwnedMove(std::optional<QUuid> id, bool succeeded)
    {
        (void)id;
        (void)succeeded;
        return false;
    }
};

// Folder names gathered while the user spoke, for the clean-up of what was said.
struct VoiceFolderContext {
    quint64 epoch = 0;
    QStringList names;
};

// The instruction given on the banner.
struct CapturedInstruction {
    std::optional<QString> text; // none when nothing was given
    bool typed = false;
    std::optional<VoiceFolderContext> folderContext;
};

// How a spoken capture ends: by itself when speech stops, or when the user finishes it.
enum class CaptureMode { automatic, manual };

// The spoken side of an arrival instruction: capture and clean-up. Typed
// instructions need none of this; until it is installed a spoken capture
// yields no instruction.
class ArrivalVoiceLink
{
public:
    virtual ~ArrivalVoiceLink() = default;
    // Captures speech while `whileListening` holds; ends at once with nothing when `cancel` fires.
    virtual QCoro::Task<CapturedInstruction> captureSpoken(CaptureMode mode, std::function<bool()> whileListening,
                                                           CancellationToken cancel) = 0;
    // The cleaned instruction, none when the transcript holds no instruction,
    // the raw text when the clean-up fails.
    virtual QCoro::Task<std::optional<QString>> clean(QString rawTranscript, QStringList folderNames,
                                                      QStringList projectNames, std::optional<quint64> contextEpoch) = 0;
    // The folder line an instruction names as its destination, among the
    // folder-tree lines; blocking, called off the main thread.
    virtual std::optional<QString> resolveTarget(const QString &instruction, const QStringList &folderLines) const
    {
        (void)instruction;
        (void)folderLines;
        return std::nullopt;
    }
};

// The banner's voice capture.
class SpeechLink
{
public:
    virtual ~SpeechLink() = default;
    virtual void stopListening() = 0;
    // The user finished speaking: the capture ends with what it heard.
    virtual void requestFinish() { stopListening(); }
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
    // A fresh question taken in the given way, "voice" or "type", whatever
    // the user's default (the Speak and Type choices of the banner that
    // waits after a stopped question).
    virtual void startHotkeyWithInput(const QString &inputMode) = 0;
};

} // namespace quimo
