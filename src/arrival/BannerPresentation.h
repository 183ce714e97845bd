#pragma once

#include "NotificationState.h"

#include "service/ReferencedFileItem.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quimo {

class DragCopyCoordinator; // the banner's drag-a-copy coordinator (DragCopyCoordinator.h)

// Everything a banner's controls can do. The views are passive: each control
// calls one of these, and a control whose callback is empty is not shown.
// The engine builds a fresh set for every state it puts on the banner; a
// callback made for an earlier banner checks its captured generation or acts
// on whatever is current.
struct BannerCallbacks {
    std::function<void()> onSkip;
    std::function<void()> onUndo;
    std::function<void()> onInterrupt;
    std::function<void()> onRetry;
    std::function<void()> onFileManager;
    std::function<void()> onChat;
    // A hotkey answer that asks to be continued, or whose card is shortened:
    // handed to the chat, which goes on with it.
    std::function<void()> onContinueInChat;
    std::function<void(const QString &)> onChipTap;
    std::function<void()> onOpen;
    std::function<void()> onType;
    std::function<void(const QString &)> onTypeSend;
    std::function<void(const QString &)> onTypedTextChanged;
    std::function<void()> onAskAgain;
    std::function<void()> onFinishCapture;
    std::function<void()> onArrivalSpeak;
    std::function<void()> onArrivalType;
    std::function<void()> onArrivalAuto;
    std::function<void()> onUngroup;
    std::function<void()> onWaitInteraction;
    std::function<void()> onHotkeyUndo;
    std::function<void()> onStash;
    std::function<void()> onDismiss;
    std::function<void()> onBackToVoice;
    // Never given here; kept so that a view can hide their controls explicitly.
    std::function<void()> onBatchSerial;
    std::function<void()> onBatchAll;
    std::function<void()> onSerialNext;

    QList<ReferencedFileItem> referencedFiles;
    std::function<void(const ReferencedFileItem &)> onOpenReferencedFile;
    std::function<void(const ReferencedFileItem &)> onRevealReferencedFile;
    // Answers whether the file was put back.
    std::function<QCoro::Task<bool>(ReferencedFileItem)> onUndoReferencedFile;
    std::function<std::optional<QUrl>(const ReferencedFileItem &)> onResolveReferencedFileURL;

    DragCopyCoordinator *dragCopy = nullptr; // not owned; outlives the banner
    std::function<void(bool)> onCopyDragChanged;
};

// One state put on the banner, with what its views show besides the state.
struct BannerUpdate {
    NotificationState state;
    std::optional<QString> activityTool; // the tool the running sort uses
    bool hotkeyWaitActive = false;
    float audioLevel = 0.0f;
    bool isTypeMode = false;
    QString typedText;
    std::optional<QString> renamedFrom;
    BannerCallbacks callbacks;
};

// The banner window's own events, assigned by the engine after every update.
struct BannerWindowEvents {
    std::function<void()> onHoverStart;
    std::function<void()> onHoverEnd;
    std::function<void()> onSettingsOpened;
    std::function<void()> onSettingsClosed;
    std::function<void()> onEscape;
};

} // namespace quimo
